// Fuzzes the terminal key decoder. The input is a terminal's byte stream: its
// first byte is the "no byte came in time" marker, and every later occurrence
// of that value is a pause long enough for any wait of the decoder to run out;
// after the last byte the terminal reports the end of its input. The stream
// is decoded key by key, the way the platform reads the keyboard, once for a
// UTF-8 terminal and once for a single-byte one.
//
// A plain reader of the key grammar cuts the same stream into presses and says
// what each must give: exactly this key, one extended key or nothing (for the
// sequences and Alt combinations, whose scan codes the unit tests pin), or
// nothing at all. The decoder's keys have to fit that, in order, and it has to
// keep these rules: a key with character 0 has a scan code; ESC (27) comes only from
// an ESC followed by a pause or the end; no byte is read after a pause or the
// end within one press; the short ESC wait is used only right after an ESC.

#include <algorithm>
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
  int byte = 0;                // plain: the byte; alt: the byte after ESC
  std::optional<char32_t> cp;  // utf8: the code point, when well formed
  std::uint8_t introducer = 0;
  std::uint8_t final = 0;
  bool plain_sequence = false;  // no parameters, no intermediates
  int next_press = -1;          // the byte that broke the press off
};

Press press_of(Kind kind) {
  Press p;
  p.kind = kind;
  return p;
}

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
      if (b < 0) return press_of(Kind::esc);
      if (b == '[' || b == 'O') return sequence(static_cast<std::uint8_t>(b));
      if (b == kEsc) {
        const int c = next();
        if (c < 0) return press_of(Kind::alt_esc);
        if (c == '[' || c == 'O') return sequence(static_cast<std::uint8_t>(c));
        return alt(c);
      }
      return alt(b);
    }
    if (first >= 0x80 && utf8_) return utf8_char(first);
    Press p = press_of(Kind::plain);
    p.byte = first;
    return p;
  }

  Press alt(int b) {
    if (b >= 0x80 && utf8_) {
      // No Alt form; the character is still read whole.
      Press ch = utf8_char(static_cast<std::uint8_t>(b));
      if (ch.next_press >= 0) return ch;
      return press_of(Kind::nothing);
    }
    Press p = press_of(Kind::alt);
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
      return press_of(Kind::nothing);
    }
    for (int i = 0; i < more; ++i) {
      const int b = next();
      if (b < 0) return press_of(Kind::nothing);
      if ((b & 0xC0) != 0x80) {
        Press broken;
        broken.next_press = b;
        return broken;
      }
      cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
    }
    const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    Press p = press_of(Kind::utf8);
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
    Press p = press_of(Kind::sequence);
    p.introducer = introducer;
    auto broken_or_torn = [](int b) {
      Press q = press_of(Kind::nothing);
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
          if (next() < 0) return press_of(Kind::nothing);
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
  if (final >= 'j' && final <= 'y')
    return static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']);
  return 0;
}

// What the grammar says a press must give.
struct Expect {
  enum Mode { exact, exact_char, maybe_extended, none } mode = none;
  BiosKey key;  // exact: the key; exact_char: its character, any scan code
  // maybe_extended: the one character the press may give instead (a keypad
  // key's, Alt+Space's), or 0
  std::uint8_t character = 0;
};

Expect expect(const Press& p) {
  Expect e;
  switch (p.kind) {
    case Kind::plain:
      if (p.byte < 0x80) {
        e.mode = Expect::exact_char;
        e.key.ch = static_cast<std::uint8_t>(p.byte == 127 ? 8 : p.byte);
      } else {
        e.mode = Expect::exact;
        e.key = {static_cast<std::uint8_t>(p.byte), 0};
      }
      break;
    case Kind::esc:
      e.mode = Expect::exact;
      e.key = {kEsc, 1};
      break;
    case Kind::alt_esc:
      e.mode = Expect::exact;
      e.key = {0, 1};
      break;
    case Kind::alt:
      if (p.byte < 0x80) e.mode = Expect::maybe_extended;
      if (p.byte == ' ') e.character = ' ';  // Alt+Space keeps its character, as on the PC
      break;
    case Kind::utf8:
      if (const auto byte = p.cp ? cp437_byte(*p.cp) : std::nullopt) {
        e.mode = Expect::exact;
        e.key = {*byte, 0};
      }
      break;
    case Kind::sequence:
      e.mode = Expect::maybe_extended;
      if (p.introducer == 'O' && p.plain_sequence) e.character = keypad_char(p.final);
      break;
    case Kind::nothing:
      break;
  }
  return e;
}

bool matches(const Expect& e, const BiosKey& k) {
  switch (e.mode) {
    case Expect::exact:
      return k == e.key;
    case Expect::exact_char:
      return k.ch == e.key.ch;
    case Expect::maybe_extended:
      return (k.ch == 0 && k.scan != 0) || (e.character != 0 && k.ch == e.character);
    case Expect::none:
      return false;
  }
  return false;
}

// Whether the keys can be what the presses give, in order: each exact press
// gives its key, a sequence or Alt press gives one extended key or nothing.
bool keys_fit(const std::vector<Expect>& presses, const std::vector<BiosKey>& keys) {
  std::vector<std::size_t> reach{0};  // how many keys the presses so far can have given
  std::vector<std::size_t> next;
  for (const Expect& e : presses) {
    if (e.mode == Expect::none) continue;
    next.clear();
    for (std::size_t j : reach) {
      if (e.mode == Expect::maybe_extended) next.push_back(j);
      if (j < keys.size() && matches(e, keys[j])) next.push_back(j + 1);
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    if (next.empty()) return false;
    reach.swap(next);
  }
  return std::binary_search(reach.begin(), reach.end(), keys.size());
}

void show(const char* what, const std::vector<BiosKey>& keys) {
  std::fprintf(stderr, "%s:", what);
  for (const BiosKey& k : keys) std::fprintf(stderr, " %d/%d", k.ch, k.scan);
  std::fprintf(stderr, "\n");
}

void decode_all(const std::uint8_t* data, std::size_t size, bool utf8) {
  // The reference's presses over the whole stream.
  std::vector<Expect> presses;
  {
    Stream stream(data + 1, size - 1, data[0]);
    for (;;) {
      const int first = stream.pull(stream.pos_);
      if (first == kEndOfInput) break;
      if (first == kNoByte) continue;
      Reference ref(stream, stream.pos_, utf8);
      presses.push_back(expect(ref.decode(static_cast<std::uint8_t>(first))));
      stream.pos_ = ref.pos();
    }
  }

  // The decoder over the same stream, read the way the keyboard poll reads it.
  std::vector<BiosKey> keys;
  Stream stream(data + 1, size - 1, data[0]);
  for (;;) {
    const std::size_t at = stream.pos_;
    const int first = stream.pull(stream.pos_);
    if (first == kEndOfInput) break;
    if (first == kNoByte) continue;  // no key yet

    stream.reads_.clear();
    const std::optional<BiosKey> key =
        platform::decode_key(static_cast<std::uint8_t>(first), stream, utf8);

    int previous = first;
    int before_previous = kNoByte;
    for (const Stream::Read& r : stream.reads_) {
      if (previous < 0) fail("a byte was read after a pause or the end", utf8, at);
      if (r.timeout_ms == platform::kEscDelayMs) {
        if (previous != kEsc) fail("the short ESC wait was used after another byte", utf8, at);
      } else if (r.timeout_ms != platform::kSequenceDelayMs) {
        fail("a wait of neither delay", utf8, at);
      }
      before_previous = previous;
      previous = r.result;
    }
    if (!key) continue;
    if (key->ch == 0 && key->scan == 0) fail("a key of character 0 has no scan code", utf8, at);
    if (key->ch == kEsc && !(previous < 0 && before_previous == kEsc)) {
      fail("ESC given without a pause or the end after it", utf8, at);
    }
    keys.push_back(*key);
  }

  if (!keys_fit(presses, keys)) {
    show("keys decoded", keys);
    fail("the keys are not what the key grammar gives", utf8, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  decode_all(data, size, true);
  decode_all(data, size, false);
  return 0;
}
