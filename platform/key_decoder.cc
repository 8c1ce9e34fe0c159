#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/cp437.h"

// What a terminal sends, and the key the decoder makes of it. CSI is ESC [,
// SS3 is ESC O; m is xterm's modifier parameter, 1 + (Shift 1, Alt 2, Ctrl 4).
// A key with modifiers gives the BIOS code of that combination, Alt taking
// precedence over Ctrl over Shift as in the BIOS; Shift alone leaves a cursor
// or editing key as it is, since the PC has no separate code for it.
//
//   Up Down Right Left     CSI A B C D      SS3 A B C D      CSI 1;m A..D   SS3 m A..D
//   Home End               CSI H F          SS3 H F          CSI 1;m H F
//                          CSI 1~ 4~ (Linux console, VT220)  CSI 7~ 8~ (rxvt)
//   Insert Delete          CSI 2~ 3~
//   PgUp PgDn              CSI 5~ 6~
//   F1 - F4                SS3 P Q R S      SS3 m P..S       CSI 1;m P..S
//                          CSI 11~ - 14~ (VT220, rxvt)       CSI [A - [D (Linux console)
//   F5                     CSI 15~          CSI [E (Linux console)
//   F6 - F10               CSI 17~ 18~ 19~ 20~ 21~
//   F11 F12                CSI 23~ 24~
//   Shift+F3 - Shift+F10   CSI 25~ 26~ 28~ 29~ 31~ 32~ 33~ 34~ (F13 - F20 of rxvt and
//                          the Linux console, which send them for these keys)
//   any of the n~ keys     CSI n;m ~        CSI n$ (Shift)   CSI n^ (Ctrl)   CSI n@ (Ctrl+Shift)
//                                           (the last three: rxvt)
//   Shift+arrows (rxvt)    CSI a b c d
//   Ctrl+arrows (rxvt)     SS3 a b c d
//   Shift+Tab              CSI Z            CSI 1;m Z
//   keypad, application    SS3 M (Enter 13), SS3 X (=), SS3 j - y (* + , - . / 0 - 9):
//   mode                   the character, as the keypad gives it otherwise
//   Alt with any of these  ESC, then the sequence (Alt sending ESC: rxvt, xterm)
//
// Read whole and dropped: every other CSI (parameter bytes 0x30-0x3F, then
// intermediates 0x20-0x2F, then a final byte 0x40-0x7E; at most kMaxStoredBytes
// of them are kept, a longer one is read to its final byte and dropped), among
// them bracketed paste's CSI 200~ and CSI 201~, focus reports CSI I and CSI O,
// cursor and device reports and SGR mouse reports; CSI M with the three bytes of
// an X10 mouse report; every other SS3; modifiers beyond Shift, Alt and Ctrl.
// A byte below 0x20 or above 0x7E inside a sequence (but for the raw bytes of a
// mouse report) cuts it off: the sequence is dropped and that byte begins the
// next key, so an ESC there starts a new one. A sequence that stops for longer
// than kSequenceDelayMs before its end is dropped with what came of it.
//
// Outside sequences:
//   ESC, then nothing for kEscDelayMs   the ESC key, 27
//   ESC k (k any other byte at once)    Alt+k: character 0 and the PC's Alt code of
//                                       the key that types k (Alt+Space: 32, 57),
//                                       nothing for a byte that no PC key types
//   ESC ESC, then nothing               Alt+Esc (0, 1)
//   ESC ESC k                           Alt+k, as ESC k
//   127 and 8                           Backspace, 8
//   other bytes below 128               themselves, with the US keyboard's scan code
//   128 - 255, UTF-8 terminal           a UTF-8 character: its code page 437 byte when
//                                       it has one in 128 - 255, else nothing
//   128 - 255, other terminals          themselves
// Alt+[ and Alt+O cannot be told from the start of a sequence; they give nothing.

namespace platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// A longer sequence is no key; bounding what is kept bounds the memory.
constexpr std::size_t kMaxStoredBytes = 32;

// Modifier bits, as xterm counts them.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// The scan codes the BIOS reports, with character 0, for a key alone and with
// each modifier.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ScanCodes kUp{72, 72, 141, 152};
constexpr ScanCodes kDown{80, 80, 145, 160};
constexpr ScanCodes kLeft{75, 75, 115, 155};
constexpr ScanCodes kRight{77, 77, 116, 157};
constexpr ScanCodes kHome{71, 71, 119, 151};
constexpr ScanCodes kEnd{79, 79, 117, 159};
constexpr ScanCodes kPageUp{73, 73, 132, 153};
constexpr ScanCodes kPageDown{81, 81, 118, 161};
constexpr ScanCodes kInsert{82, 82, 146, 162};
constexpr ScanCodes kDelete{83, 83, 147, 163};
// Tab alone is the character 9; only its combinations reach this table.
constexpr ScanCodes kTab{0, 15, 148, 165};

constexpr std::array<ScanCodes, 12> kFunctionKeys = [] {
  std::array<ScanCodes, 12> keys{};
  for (std::uint8_t i = 0; i < 10; ++i) {
    keys[i] = {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
               static_cast<std::uint8_t>(94 + i), static_cast<std::uint8_t>(104 + i)};
  }
  keys[10] = {133, 135, 137, 139};
  keys[11] = {134, 136, 138, 140};
  return keys;
}();

// The scan code of the key that types each ASCII byte on a US keyboard, which
// the BIOS reports with the character, and from which the Alt codes follow.
constexpr std::array<std::uint8_t, 128> kScanOfAscii = [] {
  std::array<std::uint8_t, 128> scan{};
  const auto row = [&scan](const char* keys, int first) {
    for (int i = 0; keys[i] != '\0'; ++i) {
      scan[static_cast<unsigned char>(keys[i])] = static_cast<std::uint8_t>(first + i);
    }
  };
  row("1234567890-=", 2);
  row("!@#$%^&*()_+", 2);
  row("qwertyuiop[]", 16);
  row("QWERTYUIOP{}", 16);
  row("asdfghjkl;'`", 30);
  row("ASDFGHJKL:\"~", 30);
  row("\\zxcvbnm,./", 43);
  row("|ZXCVBNM<>?", 43);
  scan[' '] = 57;
  for (int c = 1; c <= 26; ++c) scan[c] = scan['a' + c - 1];  // Ctrl+A to Ctrl+Z
  // The control bytes that other keys, or Ctrl with a sign, type.
  scan[0] = 3;  // Ctrl+2
  scan[8] = 14;
  scan[9] = 15;
  scan[13] = 28;
  scan[27] = 1;
  scan[28] = 43;  // Ctrl+backslash
  scan[29] = 27;  // Ctrl+]
  scan[30] = 7;   // Ctrl+6
  scan[31] = 12;  // Ctrl+-
  scan[127] = 14;
  return scan;
}();

BiosKey plain_key(std::uint8_t byte) {
  // Most terminals send DEL for the Backspace key.
  if (byte == 127) return {8, 14};
  if (byte >= 128) return {byte, 0};
  return {byte, kScanOfAscii[byte]};
}

// Alt with the key of `scan`, as the enhanced keyboard's BIOS reports it.
std::optional<BiosKey> alt_key(std::uint8_t scan) {
  if (scan == 0) return std::nullopt;
  if (scan >= 2 && scan <= 13) return BiosKey{0, static_cast<std::uint8_t>(scan + 118)};
  if (scan == 15) return BiosKey{0, 165};
  if (scan == 57) return BiosKey{' ', 57};
  return BiosKey{0, scan};
}

std::optional<BiosKey> with_modifiers(const ScanCodes& key, unsigned mods) {
  const std::uint8_t scan = (mods & kAlt)     ? key.alt
                            : (mods & kCtrl)  ? key.ctrl
                            : (mods & kShift) ? key.shift
                                              : key.plain;
  if (scan == 0) return std::nullopt;
  return BiosKey{0, scan};
}

// What a sequence stands for: a key with the modifiers held, or a character.
struct SequenceKey {
  const ScanCodes* key = nullptr;
  unsigned mods = 0;
  std::uint8_t ch = 0;
};

struct Sequence {
  std::uint8_t introducer = 0;  // '[' or 'O'
  std::string params;
  std::string intermediates;
  std::uint8_t final = 0;
  std::uint8_t linux_key = 0;  // the letter after the Linux console's CSI [
  bool overlong = false;
};

// The numbers of a parameter string "n" or "n;m" (-1 for an empty one).
struct Numbers {
  int count = 0;
  std::array<int, 2> value{};
};

std::optional<Numbers> parse_numbers(const std::string& params) {
  Numbers nums;
  if (params.empty()) return nums;
  nums.count = 1;
  nums.value[0] = -1;
  for (char c : params) {
    if (c == ';') {
      if (nums.count == 2) return std::nullopt;
      nums.value[nums.count++] = -1;
    } else if (c >= '0' && c <= '9') {
      int& v = nums.value[nums.count - 1];
      v = std::min(std::max(v, 0) * 10 + (c - '0'), 10000);
    } else {
      return std::nullopt;  // private markers and sub-parameters belong to no key
    }
  }
  return nums;
}

// The modifier bits of xterm's parameter; nullopt for Meta and the modifiers
// beyond it, which the PC keyboard does not have.
std::optional<unsigned> modifier_bits(int m) {
  if (m == -1) return 0u;
  if (m < 1 || m > 8) return std::nullopt;
  return static_cast<unsigned>(m - 1);
}

// The modifiers of a key whose sequence ends in a letter: none, or "1;m" (SS3
// also "m").
std::optional<unsigned> letter_modifiers(const Numbers& nums, bool ss3) {
  if (nums.count == 0) return 0u;
  if (nums.count == 1 && ss3) return modifier_bits(nums.value[0]);
  if (nums.count == 2 && (nums.value[0] == 1 || nums.value[0] == -1)) {
    return modifier_bits(nums.value[1]);
  }
  return std::nullopt;
}

const ScanCodes* letter_key(std::uint8_t final) {
  switch (final) {
    case 'A':
      return &kUp;
    case 'B':
      return &kDown;
    case 'C':
      return &kRight;
    case 'D':
      return &kLeft;
    case 'H':
      return &kHome;
    case 'F':
      return &kEnd;
    case 'P':
      return &kFunctionKeys[0];
    case 'Q':
      return &kFunctionKeys[1];
    case 'R':
      return &kFunctionKeys[2];
    case 'S':
      return &kFunctionKeys[3];
    default:
      return nullptr;
  }
}

// rxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
const ScanCodes* rxvt_arrow(std::uint8_t final) {
  switch (final) {
    case 'a':
      return &kUp;
    case 'b':
      return &kDown;
    case 'c':
      return &kRight;
    case 'd':
      return &kLeft;
    default:
      return nullptr;
  }
}

std::optional<SequenceKey> tilde_key(int n) {
  if (n == 1 || n == 7) return SequenceKey{&kHome};
  if (n == 4 || n == 8) return SequenceKey{&kEnd};
  if (n == 2) return SequenceKey{&kInsert};
  if (n == 3) return SequenceKey{&kDelete};
  if (n == 5) return SequenceKey{&kPageUp};
  if (n == 6) return SequenceKey{&kPageDown};
  // F1-F12 and F13-F20 number their keys in groups with gaps between them.
  if (n >= 11 && n <= 15) return SequenceKey{&kFunctionKeys[n - 11]};
  if (n >= 17 && n <= 21) return SequenceKey{&kFunctionKeys[n - 12]};
  if (n >= 23 && n <= 24) return SequenceKey{&kFunctionKeys[n - 13]};
  if (n >= 25 && n <= 26) return SequenceKey{&kFunctionKeys[n - 23], kShift};
  if (n >= 28 && n <= 29) return SequenceKey{&kFunctionKeys[n - 24], kShift};
  if (n >= 31 && n <= 34) return SequenceKey{&kFunctionKeys[n - 25], kShift};
  return std::nullopt;
}

std::optional<SequenceKey> with_more(std::optional<SequenceKey> key, std::optional<unsigned> mods) {
  if (!key || !mods) return std::nullopt;
  key->mods |= *mods;
  return key;
}

std::optional<SequenceKey> csi_key(const Sequence& seq, const Numbers& nums) {
  switch (seq.final) {
    case '[':
      if (nums.count != 0 || seq.linux_key < 'A' || seq.linux_key > 'E') return std::nullopt;
      return SequenceKey{&kFunctionKeys[seq.linux_key - 'A']};
    case '~':
      if (nums.count == 1) return tilde_key(nums.value[0]);
      if (nums.count == 2) return with_more(tilde_key(nums.value[0]), modifier_bits(nums.value[1]));
      return std::nullopt;
    case '$':
    case '^':
    case '@': {
      if (nums.count != 1) return std::nullopt;
      const unsigned mods = seq.final == '$' ? kShift : seq.final == '^' ? kCtrl : kCtrl | kShift;
      return with_more(tilde_key(nums.value[0]), mods);
    }
    case 'Z':
      return with_more(SequenceKey{&kTab, kShift}, letter_modifiers(nums, false));
    default:
      break;
  }
  if (const ScanCodes* arrow = rxvt_arrow(seq.final)) {
    if (nums.count != 0) return std::nullopt;
    return SequenceKey{arrow, kShift};
  }
  if (const ScanCodes* key = letter_key(seq.final)) {
    return with_more(SequenceKey{key}, letter_modifiers(nums, false));
  }
  return std::nullopt;
}

std::optional<SequenceKey> ss3_key(const Sequence& seq, const Numbers& nums) {
  if (const ScanCodes* key = letter_key(seq.final)) {
    return with_more(SequenceKey{key}, letter_modifiers(nums, true));
  }
  if (nums.count != 0) return std::nullopt;
  if (const ScanCodes* arrow = rxvt_arrow(seq.final)) return SequenceKey{arrow, kCtrl};
  if (seq.final == 'M') return SequenceKey{nullptr, 0, 13};
  if (seq.final == 'X') return SequenceKey{nullptr, 0, '='};
  if (seq.final >= 'j' && seq.final <= 'y') {
    return SequenceKey{nullptr, 0, static_cast<std::uint8_t>("*+,-./0123456789"[seq.final - 'j'])};
  }
  return std::nullopt;
}

std::optional<SequenceKey> sequence_key(const Sequence& seq) {
  if (seq.overlong || !seq.intermediates.empty()) return std::nullopt;
  const std::optional<Numbers> nums = parse_numbers(seq.params);
  if (!nums) return std::nullopt;
  return seq.introducer == 'O' ? ss3_key(seq, *nums) : csi_key(seq, *nums);
}

// rxvt ends its Shift form of the n~ keys with '$', which is an intermediate
// byte to any other reader of sequences.
bool is_rxvt_shift_end(const Sequence& seq, int byte) {
  return byte == '$' && seq.introducer == '[' && !seq.overlong && seq.intermediates.empty() &&
         !seq.params.empty() && std::all_of(seq.params.begin(), seq.params.end(), [](char c) {
           return c >= '0' && c <= '9';
         });
}

// The end of one press: its key, or none; or the byte that broke it off, which
// begins the next press.
struct Outcome {
  std::optional<BiosKey> key;
  int next_press = -1;
};

Outcome nothing() {
  return {};
}
Outcome broken_by(int byte) {
  return {std::nullopt, byte};
}
Outcome key_or_nothing(std::optional<BiosKey> key) {
  return {key};
}

class Decoder {
 public:
  Decoder(TimedByteSource& src, bool utf8) : src_(src), utf8_(utf8) {}

  Outcome press(std::uint8_t first) {
    if (first == kEsc) return escape();
    if (first >= 0x80 && utf8_) return utf8_char(first);
    return key_or_nothing(plain_key(first));
  }

 private:
  Outcome escape() {
    const int b = src_.next(kEscDelayMs);
    if (b < 0) return key_or_nothing(BiosKey{kEsc, 1});
    if (b == '[' || b == 'O') return sequence(static_cast<std::uint8_t>(b), 0);
    if (b == kEsc) {
      // A terminal whose Alt sends ESC sends this for Alt with ESC or with a key
      // that is itself a sequence.
      const int c = src_.next(kEscDelayMs);
      if (c < 0) return key_or_nothing(alt_key(1));
      if (c == '[' || c == 'O') return sequence(static_cast<std::uint8_t>(c), kAlt);
      return alt_of(static_cast<std::uint8_t>(c));
    }
    return alt_of(static_cast<std::uint8_t>(b));
  }

  Outcome alt_of(std::uint8_t byte) {
    // The PC has no Alt form of the bytes above ASCII. In UTF-8 the rest of
    // such a character follows as continuation bytes, which give nothing alone.
    if (byte >= 0x80) return nothing();
    return key_or_nothing(alt_key(plain_key(byte).scan));
  }

  Outcome utf8_char(std::uint8_t lead) {
    // The number of continuation bytes, the bits of the lead byte, and the
    // least code point that needs that many bytes.
    int more = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      cp = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      cp = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      cp = lead & 0x07u;
      least = 0x10000;
    } else {
      return nothing();  // a continuation byte, or one that UTF-8 never uses
    }
    for (int i = 0; i < more; ++i) {
      const int b = src_.next(kSequenceDelayMs);
      if (b < 0) return nothing();
      if ((b & 0xC0) != 0x80) return broken_by(b);
      cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
    }
    // An overlong form is no character. Surrogates and values beyond Unicode
    // need no test of their own: code page 437 has none of them.
    if (cp < least) return nothing();
    const std::uint8_t byte = cp437_from_code_point(cp);
    if (byte == 0) return nothing();
    return key_or_nothing(BiosKey{byte, 0});
  }

  Outcome sequence(std::uint8_t introducer, unsigned extra_mods) {
    Sequence seq;
    seq.introducer = introducer;
    Outcome failed;
    if (!read_sequence(seq, failed)) return failed;
    const std::optional<SequenceKey> key = sequence_key(seq);
    if (!key) return nothing();
    if (key->key == nullptr) {
      return key->mods == 0 && extra_mods == 0 ? key_or_nothing(plain_key(key->ch)) : nothing();
    }
    return key_or_nothing(with_modifiers(*key->key, key->mods | extra_mods));
  }

  // A byte of a sequence after its introducer; -1, with the outcome in
  // `failed`, when none came in time or one came that cannot belong to it.
  int sequence_byte(Outcome& failed) {
    const int b = src_.next(kSequenceDelayMs);
    if (b < 0) {
      failed = nothing();
      return -1;
    }
    if (b < 0x20 || b > 0x7E) {
      failed = broken_by(b);
      return -1;
    }
    return b;
  }

  // Reads the rest of a sequence after its introducer. False, with the outcome
  // in `failed`, when it is torn or broken off.
  bool read_sequence(Sequence& seq, Outcome& failed) {
    std::size_t stored = 0;
    for (;;) {
      const int b = sequence_byte(failed);
      if (b < 0) return false;
      if (b >= 0x40 || is_rxvt_shift_end(seq, b)) {
        seq.final = static_cast<std::uint8_t>(b);
        break;
      }
      if (++stored > kMaxStoredBytes) {
        seq.overlong = true;
      } else if (b >= 0x30) {
        seq.params += static_cast<char>(b);
      } else {
        seq.intermediates += static_cast<char>(b);
      }
    }
    if (seq.introducer != '[' || !seq.params.empty() || !seq.intermediates.empty()) return true;
    if (seq.final == '[') {
      const int b = sequence_byte(failed);
      if (b < 0) return false;
      seq.linux_key = static_cast<std::uint8_t>(b);
    } else if (seq.final == 'M') {
      // An X10 mouse report: three bytes of any value follow.
      for (int i = 0; i < 3; ++i) {
        if (src_.next(kSequenceDelayMs) < 0) {
          failed = nothing();
          return false;
        }
      }
    }
    return true;
  }

  TimedByteSource& src_;
  bool utf8_;
};

}  // namespace

std::optional<BiosKey> decode_key(std::uint8_t first, TimedByteSource& src, bool utf8) {
  Decoder decoder(src, utf8);
  Outcome outcome = decoder.press(first);
  while (outcome.next_press >= 0) {
    outcome = decoder.press(static_cast<std::uint8_t>(outcome.next_press));
  }
  return outcome.key;
}

}  // namespace platform
