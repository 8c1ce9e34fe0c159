#include "dusmeri/ibm_to_cbm.h"

#include <array>
#include <cstddef>

#include "chars/cbm_codes.h"
#include "chars/cp437.h"

namespace dusmeri {
namespace {

constexpr std::uint8_t kDoubleQuote = 34;
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kRightHalfBlock = 222;
constexpr std::uint8_t kUpperHalfBlock = 223;
constexpr std::uint8_t kLightShade = 176;
constexpr std::uint8_t kHouse = 127;

constexpr std::uint8_t kBackslash = 92;

constexpr std::uint8_t kMediumShade = 166;              // CBM ▒
constexpr std::uint8_t kGraphicsFallingDiagonal = 109;  // CBM ╲ in the graphics set
constexpr std::uint8_t kUpArrow = 94;                   // CBM ↑

// The CBM line graphics. IBM box drawing of every line style (single, double and
// mixed) maps to these by shape alone, since CBM text has single lines only.
constexpr std::uint8_t kVertical = 221;     // │
constexpr std::uint8_t kHorizontal = 192;   // ─
constexpr std::uint8_t kTeeLeft = 179;      // ┤
constexpr std::uint8_t kTeeRight = 171;     // ├
constexpr std::uint8_t kTeeDown = 178;      // ┬
constexpr std::uint8_t kTeeUp = 177;        // ┴
constexpr std::uint8_t kCross = 123;        // ┼
constexpr std::uint8_t kTopLeft = 176;      // ┌
constexpr std::uint8_t kTopRight = 174;     // ┐
constexpr std::uint8_t kBottomLeft = 173;   // └
constexpr std::uint8_t kBottomRight = 189;  // ┘

// Every byte but the control characters has a table entry, except the double
// quote and the two half blocks, which translate_ibm_char handles by rules.
constexpr bool has_table_entry(unsigned k) {
  return k >= 32 && k <= 255 && k != kDoubleQuote && k != kRightHalfBlock && k != kUpperHalfBlock;
}

// The IBM signs 123 to 127.
constexpr std::array<std::uint8_t, 5> kSigns = {
    kTeeLeft, kVertical, kTeeRight, 0xA3, 0xBA,  // { | } ~ ⌂
};

// The IBM bytes 128 to 255. Accented letters lose their accent, keeping a letter
// case of their own rather than their glyph's; Greek letters and mathematical
// signs become a character of similar shape. 222 and 223 are never looked up.
// clang-format off
constexpr std::array<std::uint8_t, 128> kUpperHalf = {
    // Ç     ü     é     â     ä     à     å     ç     ê     ë     è     ï     î     ì     Ä     Å
    0x63, 0x75, 0x65, 0x61, 0x61, 0x61, 0x61, 0x63, 0x65, 0x65, 0x65, 0x69, 0x69, 0x69, 0x41, 0x41,
    // É     æ     Æ     ô     ö     ò     û     ù     ÿ     Ö     Ü     ¢     £     ¥     ₧     ƒ
    0x45, 0x61, 0x41, 0x6F, 0x6F, 0x6F, 0x75, 0x75, 0x79, 0x4F, 0x55, 0x63, 0x5C, 0xB2, 0x50, 0x66,
    // á     í     ó     ú     ñ     Ñ     ª     º     ¿
    0x61, 0x69, 0x6F, 0x75, 0x6E, 0x4E, 0xBE, 0xBC, 0x3F,
    // ⌐       ¬          ½     ¼     ¡     «     »
    kTopLeft, kTopRight, 0x32, 0x34, 0x21, 0x3C, 0x3E,
    // ░ ▒ ▓, then │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0xA9, 0xDF, 0xA6,
    kVertical, kTeeLeft, kTeeLeft, kTeeLeft, kTopRight, kTopRight, kTeeLeft, kVertical,
    kTopRight, kBottomRight, kBottomRight, kBottomRight, kTopRight,
    // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    kBottomLeft, kTeeUp, kTeeDown, kTeeRight, kHorizontal, kCross, kTeeRight, kTeeRight,
    kBottomLeft, kTopLeft, kTeeUp, kTeeDown, kTeeRight, kHorizontal, kCross, kTeeUp,
    // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌; ╨ takes the ┘ graphic, not ┴.
    kBottomRight, kTeeDown, kTeeDown, kBottomLeft, kBottomLeft, kTopLeft, kTopLeft, kCross,
    kCross, kBottomRight, kTopLeft,
    // █ ▄ ▌ as the CBM blocks; ▐ and ▀ have rules of their own.
    0xDE, 0xA2, 0xA1, 0x00, 0x00,
    // α     ß     Γ     π     Σ     σ     µ     τ     Φ     Θ     Ω     δ     ∞     φ     ε     ∩
    0x61, 0x62, 0x74, 0x6E, 0x45, 0x61, 0x75, 0x74, 0x6F, 0x6F, 0x6E, 0x64, 0x30, 0x30, 0x45, 0x6E,
    // ≡     ±     ≥     ≤     ⌠     ⌡     ÷     ≈     °     ∙     ·     √     ⁿ     ²     ■   nbsp
    0x3D, 0x2B, 0x3E, 0x3C, 0x66, 0x6A, 0x25, 0x3D, 0x6F, 0x2E, 0x2E, 0x6A, 0x6E, 0x32, 0xBE, 0x20,
};
// clang-format on

// The CBM byte for an IBM byte that has a table entry, run by run. CBM text has the
// two letter ranges the other way round, so each letter moves by 32.
constexpr std::uint8_t cbm_byte_for(unsigned k) {
  if (k >= 65 && k <= 90) return static_cast<std::uint8_t>(k + 32);   // capitals
  if (k >= 97 && k <= 122) return static_cast<std::uint8_t>(k - 32);  // small letters
  if (k == kBackslash) return '/';
  if (k == 95) return 0xA4;  // underscore
  if (k == 96) return '\'';  // grave accent
  if (k >= 123 && k <= 127) return kSigns[k - 123];
  if (k >= 128) return kUpperHalf[k - 128];
  return static_cast<std::uint8_t>(k);  // space, punctuation, digits, @ [ ] ^
}

constexpr std::size_t kEntries = count_bytes(has_table_entry);
static_assert(kEntries == 221);

constexpr CharSets<kEntries> kSets = make_char_sets<kEntries>(has_table_entry, cbm_byte_for);

// A CBM control code in the output would change colours or move the cursor.
template <std::size_t N>
constexpr bool targets_avoid_control_codes(const CharSets<N>& sets) {
  for (char c : sets.target) {
    if (is_cbm_control_code(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}
static_assert(targets_avoid_control_codes(kSets));

}  // namespace

constexpr CharTable ibm_to_cbm_table = kSets.table();

namespace {

constexpr std::array<CharTableEntry, 256> kLookup = build_lookup(ibm_to_cbm_table);

// The forms the command line adds take every byte of the dialogue's table but
// the full block, which they draw in reverse video.
constexpr bool has_block_drawn_entry(unsigned k) {
  return has_table_entry(k) && k != kFullBlock;
}

constexpr bool is_letter_code(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The code page 437 bytes whose glyph is a capital letter, and those whose glyph
// is a small one (from 128 up; below, the letters are ASCII's). A unit test
// compares both lists with Unicode's properties.
constexpr bool is_capital_glyph(unsigned k) {
  switch (k) {
    case 128:
    case 142:
    case 143:
    case 144:
    case 146:
    case 153:
    case 154:
    case 165:  // Ç Ä Å É Æ Ö Ü Ñ
    case 226:
    case 228:
    case 232:
    case 233:
    case 234:  // Γ Σ Φ Θ Ω
      return true;
    default:
      return false;
  }
}
constexpr bool is_small_letter_glyph(unsigned k) {
  if (k >= 129 && k <= 141) return true;                              // ü to ì
  if ((k >= 147 && k <= 152) || (k >= 160 && k <= 164)) return true;  // ô to ÿ, á to ñ
  switch (k) {
    case 145:
    case 159:  // æ ƒ
    case 224:
    case 225:
    case 227:
    case 229:
    case 230:
    case 231:
    case 235:  // α ß π σ µ τ δ
    case 237:
    case 238:
    case 252:  // φ ε ⁿ
      return true;
    default:
      return false;
  }
}

// The mended text-set target, by the steps the header lists.
constexpr std::uint8_t mended_cbm_byte_for(unsigned k) {
  const std::uint8_t t = kLookup[k].byte;
  const char32_t glyph = cp437_code_point(static_cast<std::uint8_t>(k));
  if (const auto exact = cbm_code_for(glyph, CbmCharset::text)) {
    return cbm_unicode(t, CbmCharset::text) == glyph ? t : *exact;
  }
  if (!is_letter_code(t)) return t;
  const auto index = static_cast<std::uint8_t>((t | 0x20) - 'a');
  if (is_capital_glyph(k)) return static_cast<std::uint8_t>(97 + index);
  if (is_small_letter_glyph(k)) return static_cast<std::uint8_t>(65 + index);
  return cbm_byte_for(t);  // the shape the table meant, in ASCII's case
}

constexpr std::size_t kBlockDrawnEntries = count_bytes(has_block_drawn_entry);
static_assert(kBlockDrawnEntries == 220);

constexpr CharSets<kBlockDrawnEntries> kMendedSets =
    make_char_sets<kBlockDrawnEntries>(has_block_drawn_entry, mended_cbm_byte_for);

// The graphics-set target, by the steps the header lists.
constexpr std::uint8_t graphics_cbm_byte_for(unsigned k) {
  const auto ibm = static_cast<std::uint8_t>(k);
  const std::uint8_t t = kLookup[k].byte;
  const char32_t glyph = cp437_code_point(ibm);
  if (const auto exact = cbm_code_for(glyph, CbmCharset::graphics)) {
    return cbm_unicode(t, CbmCharset::graphics) == glyph ? t : *exact;
  }
  if (ibm == kBackslash) return kGraphicsFallingDiagonal;
  if (is_letter_code(t)) return t >= 97 ? static_cast<std::uint8_t>(t - 32) : t;
  if (cbm_unicode(t, CbmCharset::graphics) == cbm_unicode(t, CbmCharset::text)) return t;
  if (ibm == kLightShade) return kMediumShade;
  if (ibm == kHouse) return kUpArrow;
  return t;  // not reached: the test of the table checks every target
}

constexpr CharSets<kBlockDrawnEntries> kGraphicsSets =
    make_char_sets<kBlockDrawnEntries>(has_block_drawn_entry, graphics_cbm_byte_for);

static_assert(targets_avoid_control_codes(kMendedSets));
static_assert(targets_avoid_control_codes(kGraphicsSets));

}  // namespace

constexpr CharTable ibm_to_cbm_mended_table = kMendedSets.table();
constexpr CharTable ibm_to_cbm_graphics_table = kGraphicsSets.table();

namespace {

constexpr std::array<CharTableEntry, 256> kMendedLookup = build_lookup(ibm_to_cbm_mended_table);
constexpr std::array<CharTableEntry, 256> kGraphicsLookup = build_lookup(ibm_to_cbm_graphics_table);

constexpr const std::array<CharTableEntry, 256>& lookup_for(CbmTarget target) {
  if (target.set == CbmCharset::graphics) return kGraphicsLookup;
  return target.form == TableForm::mended ? kMendedLookup : kLookup;
}

}  // namespace

ByteString translate_ibm_char(std::uint8_t k, CbmTarget target) {
  const CharTableEntry& entry = lookup_for(target)[k];
  if (entry.present) return ByteString(1, from_byte(entry.byte));
  if (k == kDoubleQuote) return ByteString(1, from_byte(kDoubleQuote));
  if (k == kFullBlock) return ByteString(full_block_sequence);  // not in the classic table
  if (k == kRightHalfBlock) return ByteString(right_half_block_sequence);
  if (k == kUpperHalfBlock) return ByteString(upper_half_block_sequence);
  return {};
}

}  // namespace dusmeri

namespace dusmeri {
namespace {

// The stand-ins for the control glyphs of code page 437: the code, and whether
// it is drawn in reverse video, in each set.
struct ControlGlyph {
  char32_t glyph;
  std::uint8_t text;
  std::uint8_t graphics;
  bool reverse = false;
};

constexpr std::uint8_t kTextCapitalO = 111, kTextCapitalP = 112, kTextCapitalS = 115;
constexpr std::uint8_t kSmallO = 79, kSmallV = 86, kSmallD = 68;  // O, V, D in the graphics set
constexpr std::uint8_t kBall = 113, kCircle = 119, kHeart = 115, kDiamond = 122, kClub = 120,
                       kSpade = 97;
constexpr std::uint8_t kLeftArrow = 95, kLowerThreeEighths = 185;

// clang-format off
constexpr std::array<ControlGlyph, 31> kControlGlyphs = {{
    {0x263A, kTextCapitalO, kCircle},  // ☺
    {0x263B, kTextCapitalO, kBall},    // ☻
    {0x2665, kSmallV, kHeart},         // ♥
    {0x2666, '*', kDiamond},           // ♦
    {0x2663, '*', kClub},              // ♣
    {0x2660, '*', kSpade},             // ♠
    {0x2022, '.', kBall},              // •
    {0x25D8, '.', kBall, true},        // ◘
    {0x25CB, kSmallO, kCircle},        // ○
    {0x25D9, kSmallO, kCircle, true},  // ◙
    {0x2642, kSmallO, kCircle},        // ♂
    {0x2640, kSmallO, kCircle},        // ♀
    {0x266A, kSmallD, kSmallD},        // ♪
    {0x266B, kSmallD, kSmallD},        // ♫
    {0x263C, '*', '*'},                // ☼
    {0x25BA, '>', '>'},                // ►
    {0x25C4, '<', '<'},                // ◄
    {0x2195, kUpArrow, kUpArrow},      // ↕
    {0x203C, '!', '!'},                // ‼
    {0x00B6, kTextCapitalP, 'P'},      // ¶
    {0x00A7, kTextCapitalS, 'S'},      // §
    {0x25AC, kLowerThreeEighths, kLowerThreeEighths},  // ▬
    {0x21A8, kUpArrow, kUpArrow},      // ↨
    {0x2191, kUpArrow, kUpArrow},      // ↑
    {0x2193, kSmallV, kSmallV},        // ↓
    {0x2192, '>', '>'},                // →
    {0x2190, kLeftArrow, kLeftArrow},  // ←
    {0x221F, kBottomLeft, kBottomLeft},  // ∟
    {0x2194, '-', '-'},                // ↔
    {0x25B2, kUpArrow, kUpArrow},      // ▲
    {0x25BC, kSmallV, kSmallV},        // ▼
}};
// clang-format on

}  // namespace

ByteString translate_control_glyph(char32_t glyph, CbmTarget target) {
  const bool graphics = target.set == CbmCharset::graphics;
  if (!graphics && target.form == TableForm::classic) return {};
  for (const ControlGlyph& g : kControlGlyphs) {
    if (g.glyph != glyph) continue;
    const char code = from_byte(graphics ? g.graphics : g.text);
    if (!g.reverse) return ByteString(1, code);
    return ByteString{static_cast<char>(cbm_code::kReverseOn), code,
                      static_cast<char>(cbm_code::kReverseOff)};
  }
  return {};
}

}  // namespace dusmeri
