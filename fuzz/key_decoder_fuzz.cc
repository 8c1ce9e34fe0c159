// Fuzzes the terminal key decoder. The input is a terminal's byte stream: its
// first byte is the "no byte came in time" marker, and every later occurrence
// of that value is a pause long enough for any wait of the decoder to run out;
// after the last byte the terminal reports the end of its input. The stream
// is decoded key by key, the way the platform reads the keyboard, once for a
// UTF-8 terminal and once for a single-byte one.
//
// A plain reader of the key grammar decides how far every press reaches and
// what kind of key it must give; the decoder has to agree with it, and to keep
// these rules: a key with character 0 has a scan code; ESC (27) comes only from
// an ESC followed by a pause or the end; no byte is read after a pause or the
// end within one press; the short ESC wait is used only right after an ESC.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace {

using platform::BiosKey;
using platform::kEndOfInput;
using platform::kNoByte;

[[noreturn]] void fail(const char* what, bool utf8, std::size_t at) {
  std::fprintf(stderr, "key_decoder_fuzz: invariant broken (%s terminal, press at byte %zu): %s\n",
               utf8 ? "UTF-8" : "single-byte", at, what);
  std::abort();
}

constexpr std::uint8_t kEsc = 27;

// The stream as the decoder sees it; records what each press asked for.
class Stream : public platform::TimedByteSource {
 public:
  Stream(const std::uint8_t* data, std::size_t size, int marker)
      : data_(data), size_(size), marker_(marker) {}

  // What the next read gives, and how far the stream moves for it.
  int peek(std::size_t pos) const {
    if (pos == size_) return kEndOfInput;
    return data_[pos] == marker_ ? kNoByte : data_[pos];
  }
  int pull(std::size_t& pos) const {
    const int b = peek(pos);
    if (pos < size_) ++pos;
    return b;
  }

  int next(int timeout_ms) override {
    const int b = pull(pos_);
    reads_.push_back({timeout_ms, b});
    return b;
  }

  struct Read {
    int timeout_ms;
    int result;
  };
  std::size_t pos_ = 0;
  std::vector<Read> reads_;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  int marker_;
};

// ---------------------------------------------------------------------------
// The reference: how far a press reaches and what it stands for.

enum class Kind { plain, esc, alt_esc, alt, utf8, sequence, nothing };

struct Press {
  Kind kind = Kind::nothing;
  int byte = 0;              // plain: the byte; alt: the byte after ESC
  std::optional<char32_t> cp;  // utf8: the code point, when well formed
  std::uint8_t introducer = 0;
  std::uint8_t final = 0;
  bool plain_sequence = false;  // no parameters, no intermediates
  int next_press = -1;          // the byte that broke the press off
};

class Reference {
 public:
  Reference(const Stream& s, std::size_t pos, bool utf8) : s_(s), pos_(pos), utf8_(utf8) {}

  Press decode(std::uint8_t first) {
    Press p = press(first);
    while (p.next_press >= 0) p = press(static_cast<std::uint8_t>(p.next_press));
    return p;
  }
  std::size_t pos() const { return pos_; }
  std::size_t reads() const { return reads_; }

 private:
  int next() {
    ++reads_;
    return s_.pull(pos_);
  }

  Press press(std::uint8_t first) {
    if (first == kEsc) {
      const int b = next();
      if (b < 0) return {Kind::esc};
      if (b == '[' || b == 'O') return sequence(static_cast<std::uint8_t>(b));
      if (b == kEsc) {
        const int c = next();
        if (c < 0) return {Kind::alt_esc};
        if (c == '[' || c == 'O') return sequence(static_cast<std::uint8_t>(c));
        return alt(c);
      }
      return alt(b);
    }
    if (first >= 0x80 && utf8_) return utf8_char(first);
    Press p{Kind::plain};
    p.byte = first;
    return p;
  }

  Press alt(int b) {
    if (b >= 0x80 && utf8_) {
      // No Alt form; the character is still read whole.
      Press ch = utf8_char(static_cast<std::uint8_t>(b));
      if (ch.next_press >= 0) return ch;
      return {Kind::nothing};
    }
    Press p{Kind::alt};
    p.byte = b;
    return p;
  }

  Press utf8_char(std::uint8_t lead) {
    int more = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, cp = lead & 0x07;
    } else {
      return {Kind::nothing};
    }
    for (int i = 0; i < more; ++i) {
      const int b = next();
      if (b < 0) return {Kind::nothing};
      if ((b & 0xC0) != 0x80) {
        Press broken;
        broken.next_press = b;
        return broken;
      }
      cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
    }
    const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    Press p{Kind::utf8};
    if (cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) p.cp = cp;
    return p;
  }

  // CSI or SS3: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final
  // byte 0x40-0x7E; rxvt's "n$" ends at the '$'. Any other byte breaks it off.
  Press sequence(std::uint8_t introducer) {
    std::string params;
    bool intermediates = false;
    bool malformed = false;
    std::size_t stored = 0;
    Press p{Kind::sequence};
    p.introducer = introducer;
    auto broken_or_torn = [](int b) {
      Press q{Kind::nothing};
      if (b >= 0) q.next_press = b;
      return q;
    };
    for (;;) {
      const int b = next();
      if (b < 0x20 || b > 0x7E) return broken_or_torn(b);
      const bool digits_only =
          !params.empty() && params.find_first_not_of("0123456789") == std::string::npos;
      if (b >= 0x40 ||
          (b == '$' && introducer == '[' && !malformed && !intermediates && digits_only)) {
        p.final = static_cast<std::uint8_t>(b);
        break;
      }
      if (++stored > 32) {
        malformed = true;
      } else if (b >= 0x30) {
        if (intermediates) malformed = true;
        params += static_cast<char>(b);
      } else {
        intermediates = true;
      }
    }
    p.plain_sequence = params.empty() && !intermediates;
    if (introducer == '[' && p.plain_sequence) {
      if (p.final == '[') {  // the Linux console's F1-F5: one more letter
        const int b = next();
        if (b < 0x20 || b > 0x7E) return broken_or_torn(b);
      } else if (p.final == 'M') {  // an X10 mouse report: three bytes of any value
        for (int i = 0; i < 3; ++i) {
          if (next() < 0) return {Kind::nothing};
        }
      }
    }
    return p;
  }

  const Stream& s_;
  std::size_t pos_;
  bool utf8_;
  std::size_t reads_ = 0;
};

std::optional<std::uint8_t> cp437_byte(char32_t cp) {
  for (int i = 0; i < 128; ++i) {
    if (platform::kCp437UpperHalf[i] == cp) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

// The character an application-mode keypad key gives, or 0.
std::uint8_t keypad_char(std::uint8_t final) {
  if (final == 'M') return 13;
  if (final == 'X') return '=';
  if (final >= 'j' && final <= 'y') return static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']);
  return 0;
}

void check_key(const Press& p, const std::optional<BiosKey>& key, bool utf8, std::size_t at) {
  auto ensure = [&](bool ok, const char* what) {
    if (!ok) fail(what, utf8, at);
  };
  if (key && key->ch == 0) ensure(key->scan != 0, "a key of character 0 has no scan code");
  if (key && key->ch == kEsc) ensure(p.kind == Kind::esc, "ESC given without a pause after it");
  switch (p.kind) {
    case Kind::plain:
      ensure(key.has_value(), "a plain byte gave no key");
      if (p.byte < 0x80) {
        ensure(key->ch == (p.byte == 127 ? 8 : p.byte), "a plain byte gave another character");
      } else {
        ensure(*key == BiosKey{static_cast<std::uint8_t>(p.byte), 0},
               "a byte of a single-byte terminal was changed");
      }
      break;
    case Kind::esc:
      ensure(key && *key == BiosKey{kEsc, 1}, "ESC and a pause is not the ESC key");
      break;
    case Kind::alt_esc:
      ensure(key && *key == BiosKey{0, 1}, "ESC ESC and a pause is not Alt+Esc");
      break;
    case Kind::alt:
      ensure(!key || key->ch == 0, "an Alt combination gave a character");
      break;
    case Kind::utf8: {
      const std::optional<std::uint8_t> byte = p.cp ? cp437_byte(*p.cp) : std::nullopt;
      if (byte) {
        ensure(key && *key == BiosKey{*byte, 0}, "a UTF-8 character gave the wrong byte");
      } else {
        ensure(!key, "a character outside code page 437 gave a key");
      }
      break;
    }
    case Kind::sequence:
      if (key && key->ch != 0) {
        ensure(p.introducer == 'O' && p.plain_sequence && keypad_char(p.final) == key->ch,
               "an escape sequence gave a character other than a keypad key");
      }
      break;
    case Kind::nothing:
      ensure(!key, "a torn or unknown press gave a key");
      break;
  }
}

void decode_all(const std::uint8_t* data, std::size_t size, bool utf8) {
  Stream stream(data + 1, size - 1, data[0]);
  for (;;) {
    // Wait for the first byte of a key as the keyboard poll does; a pause
    // there is just no key yet.
    const std::size_t at = stream.pos_;
    const int first = stream.pull(stream.pos_);
    if (first == kEndOfInput) break;
    if (first == kNoByte) continue;

    Reference ref(stream, stream.pos_, utf8);
    const Press want = ref.decode(static_cast<std::uint8_t>(first));

    stream.reads_.clear();
    const std::optional<BiosKey> key =
        platform::decode_key(static_cast<std::uint8_t>(first), stream, utf8);

    int previous = first;
    for (const Stream::Read& r : stream.reads_) {
      if (previous < 0) fail("a byte was read after a pause or the end", utf8, at);
      if (r.timeout_ms == platform::kEscDelayMs) {
        if (previous != kEsc) fail("the short ESC wait was used after another byte", utf8, at);
      } else if (r.timeout_ms != platform::kSequenceDelayMs) {
        fail("a wait of neither delay", utf8, at);
      }
      previous = r.result;
    }
    if (stream.pos_ != ref.pos() || stream.reads_.size() != ref.reads()) {
      std::fprintf(stderr, "DEBUG pos %zu ref %zu reads %zu ref %zu\n", stream.pos_, ref.pos(), stream.reads_.size(), ref.reads());
      fail("the press reaches another byte than the key grammar says", utf8, at);
    }
    check_key(want, key, utf8, at);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  decode_all(data, size, true);
  decode_all(data, size, false);
  return 0;
}
