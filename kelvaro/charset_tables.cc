#include "kelvaro/charset_tables.h"

#include <array>
#include <cstddef>

#include "chars/cp437.h"
#include "kelvaro/petcat_names.h"

namespace kelvaro {
namespace {

// The graphic symbols 97 to 127 of the graphics set. Lines at any height or
// column become the centred IBM line; corners and arcs the IBM corner they
// resemble.
constexpr std::array<std::uint8_t, 31> kGraphicSymbols = {
    's',  0xB3, 0xC4, 0xC4, 0xC4, 0xC4, 0xB3, 0xB3,  // ♠, line pieces
    0xBF, 0xC0, 0xD9, 0xC0, '\\', '/',  0xDA, 0xBF,  // ╮ ╰ ╯, corner, ╲ ╱, corners
    0xFE, 0xC4, 'h',  0xB3, 0xDA, 'X',  'o',  'c',   // ball, line, ♥, line, ╭ ╳ ○ ♣
    0xB3, 'd',  0xC5, 0xDD, 0xB3, 0xE3, '\\',        // line, ♦, ┼, half shade, │, π, ◥
};

// The lookup of cbm_to_ibm_table, made once (cbm_to_ibm_table is
// constant-initialised, so this works before main too).
const std::array<CharTableEntry, 256>& text_lookup() {
  static const std::array<CharTableEntry, 256> lookup = build_lookup(cbm_to_ibm_table);
  return lookup;
}

// The IBM byte for a byte with a table entry in the graphics set. Where the two
// sets show the same glyph (32-64, 91-96, 123-125, 160-191) it is the text
// table's byte.
std::uint8_t graphics_ibm_byte_for(unsigned k) {
  if (k >= 65 && k <= 90) return static_cast<std::uint8_t>(k);  // capitals
  if (k >= 97 && k <= 127) return kGraphicSymbols[k - 97];
  if (k >= 192 && k <= 223) return graphics_ibm_byte_for(k - 96);
  if (k >= 224 && k <= 254) return graphics_ibm_byte_for(k - 64);
  if (k == 255) return graphics_ibm_byte_for(126);
  return text_lookup()[k].byte;
}

constexpr std::size_t kEntries = count_bytes(has_table_entry);
static_assert(kEntries == 191);

// Built once, before main, from the text table.
const CharSets<kEntries> kGraphicsSets =
    make_char_sets<kEntries>(has_table_entry, graphics_ibm_byte_for);

}  // namespace

const CharTable cbm_to_ibm_graphics_table = kGraphicsSets.table();

namespace {

// The code page 437 byte of a CBM byte with a glyph in `set`: its table entry,
// or 34 for the double quote.
std::uint8_t ibm_byte_of(std::uint8_t k, CbmCharset set) {
  static const std::array<CharTableEntry, 256> graphics = build_lookup(cbm_to_ibm_graphics_table);
  const CharTableEntry& entry = (set == CbmCharset::text ? text_lookup() : graphics)[k];
  return entry.present ? entry.byte : kDoubleQuote;
}

// Per set, the bytes with a glyph that the exact form writes as their table byte:
// those whose byte shows the very glyph. The command line's IBM-to-CBM reading
// takes each such byte back to a code of the same glyph, which a unit test
// checks against dusmeri's tables.
std::array<bool, 256> exact_bytes(CbmCharset set) {
  std::array<bool, 256> exact{};
  for (unsigned k = 0; k < 256; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    if (is_cbm_control_code(b)) continue;
    exact[k] = cp437_code_point(ibm_byte_of(b, set)) == cbm_unicode(b, set);
  }
  return exact;
}

bool written_as_table_byte(std::uint8_t k, CbmCharset set) {
  static const std::array<bool, 256> text = exact_bytes(CbmCharset::text);
  static const std::array<bool, 256> graphics = exact_bytes(CbmCharset::graphics);
  return (set == CbmCharset::text ? text : graphics)[k];
}

ByteString cp437_as_utf8(ByteView ibm) {
  ByteString out;
  for (char c : ibm) {
    const std::uint8_t b = to_byte(c);
    if (b < 128) {
      out += c;
    } else {
      append_utf8(out, cp437_code_point(b));
    }
  }
  return out;
}

ByteString control_code_result(std::uint8_t k, ControlMode mode, bool exact) {
  if (mode == ControlMode::miss_out) return {};
  ByteString name = control_code_name(k);
  if (name.empty() && exact) return hex_brace_name(k);
  return name;
}

}  // namespace

ByteString translate_cbm_char(std::uint8_t k, IbmOutput output) {
  if (is_cbm_control_code(k)) {
    if (output.petcat_names && output.mode == ControlMode::convert) return petcat_control_name(k);
    return control_code_result(k, output.mode, output.exact);
  }
  const CbmCharset set = output.set;
  if (output.utf8 && (output.exact || !output.cp437_shapes)) {
    ByteString out;
    append_utf8(out, cbm_unicode(k, set));
    return out;
  }
  if (output.exact && !written_as_table_byte(k, set)) return hex_brace_name(k);
  const ByteString ibm(1, from_byte(ibm_byte_of(k, set)));
  return output.utf8 ? cp437_as_utf8(ibm) : ibm;
}

}  // namespace kelvaro
