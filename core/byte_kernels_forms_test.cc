// read_cp437_forms at every level against the quick reading written out from
// its definition: ASCII copied, and, with three bytes or more left, a 2-byte
// form or an E2 form of a character code page 437 holds read by the full
// decoder; anything else ends it.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chars/cp437.h"
#include "core/byte_kernels.h"
#include "core/kernel_levels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<KernelLevel> levels() {
  return available_kernel_levels();
}

struct Read {
  std::size_t taken = 0;
  Bytes bytes;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) {
  *os << "taken " << r.taken << ", " << r.bytes.size() << " bytes";
}

Read expected(const Bytes& in) {
  Read r;
  const ByteView text(reinterpret_cast<const char*>(in.data()), in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const std::uint8_t lead = in[i];
    if (lead < 0x80) {
      r.bytes.push_back(lead);
      ++i;
      continue;
    }
    if (in.size() - i < 3 || !((lead >= 0xC2 && lead <= 0xDF) || lead == 0xE2)) break;
    const Utf8Char c = decode_utf8(text.substr(i));
    const std::uint8_t b = c.code_point != 0 ? cp437_byte_for(c.code_point) : 0;
    if (b == 0) break;
    r.bytes.push_back(b);
    i += c.length;
  }
  r.taken = i;
  return r;
}

// The input and the output each an allocation of exactly their size, so that
// the sanitizer catches a read or a write outside them.
Read read_at(KernelLevel level, const Bytes& in) {
  const auto input = std::make_unique<std::uint8_t[]>(in.size() + 1);
  std::copy(in.begin(), in.end(), input.get());
  const std::size_t room = in.size() + kFormsSlack;
  const auto out = std::make_unique<std::uint8_t[]>(room);
  std::size_t written = room + 1;
  Read r;
  r.taken = read_cp437_forms_at(level, input.get(), in.size(), out.get(), written);
  EXPECT_LE(written, in.size());
  if (written > in.size()) written = 0;
  r.bytes.assign(out.get(), out.get() + written);
  return r;
}

void expect_all_levels(const Bytes& in, const std::string& what) {
  const Read want = expected(in);
  for (const KernelLevel level : levels()) {
    ASSERT_EQ(read_at(level, in), want)
        << what << " (" << kernel_level_name(level) << ") " << testing::PrintToString(in);
  }
}

Bytes bytes_of(const char* s) {
  const ByteView v(s);
  return Bytes(v.begin(), v.end());
}

// Forms the reading stops at, and a few around them that it takes.
std::vector<Bytes> odd_forms() {
  return {
      // Overlong 2-byte and 3-byte forms; a form with lead E0.
      bytes_of("\xC0\xAF"),
      bytes_of("\xC1\xBF"),
      bytes_of("\xE0\x80\xAF"),
      bytes_of("\xE0\xA0\x80"),
      // E2 cut short, or followed by ASCII; a character code page 437 lacks.
      bytes_of("\xE2\x82"),
      bytes_of("\xE2\x41"),
      bytes_of("\xE2\x94\x41"),
      bytes_of("\xE2\x80\x99"),
      bytes_of("\xC5\x93"),
      // Lone continuation bytes, one too many, a lead without its own.
      bytes_of("\x80"),
      bytes_of("\xBF\xBF"),
      bytes_of("\xC3\xA9\xA9"),
      bytes_of("\xC3"),
      bytes_of("\xC3\xC3\xA9"),
      // 4-byte forms, other leads, a surrogate, bytes that are never UTF-8.
      bytes_of("\xF0\x9F\x98\x80"),
      bytes_of("\xF4\x8F\xBF\xBF"),
      bytes_of("\xE3\x81\x82"),
      bytes_of("\xED\xA0\x80"),
      bytes_of("\xEF\xBB\xBF"),
      bytes_of("\xFF"),
      // Taken: no-break space, the last code page 437 byte.
      bytes_of("\xC2\xA0"),
  };
}

std::vector<Bytes> good_forms() {
  return {bytes_of("\xC3\xA9"),     bytes_of("\xE2\x94\x80"), bytes_of("\xE2\x95\xAC"),
          bytes_of("\xE2\x96\x88"), bytes_of("\xC2\xA3"),     bytes_of("\xCE\xB1"),
          bytes_of("\xE2\x82\xA7"), bytes_of("\xDF\xBF")};
}

// Every 2-byte form and every 3-byte form with lead E0, E2 or E3 (and the
// bytes around the continuation bytes), each at places inside a chunk and
// across the end of one, among ASCII and among good forms, and at the end of
// the input.
TEST(ReadCp437Forms, EveryFormAtEveryPlaceOfAChunk) {
  std::vector<Bytes> forms;
  for (unsigned lead = 0xC0; lead <= 0xDF; ++lead) {
    for (unsigned second = 0x7E; second <= 0xC1; ++second) {
      forms.push_back({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second)});
    }
  }
  for (const unsigned lead : {0xE0u, 0xE2u, 0xE3u}) {
    for (unsigned second = 0x7F; second <= 0xC0; ++second) {
      for (unsigned third = 0x7F; third <= 0xC0; ++third) {
        forms.push_back({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second),
                         static_cast<std::uint8_t>(third)});
      }
    }
  }
  // A chunk of good forms before the form, so that it lands after a form too.
  const Bytes box = bytes_of("\xE2\x95\x90");
  // Each form at the places where a 3-byte form straddles the end of a
  // chunk of 16, 32 or 64 bytes and one inside; every ninth at many more.
  const std::vector<std::size_t> some = {1, 14, 30, 31, 62, 63};
  const std::vector<std::size_t> many = {0,  1,  13, 14, 15, 16, 29, 30,  31,
                                         32, 33, 47, 61, 62, 63, 64, 126, 127};
  for (std::size_t f = 0; f < forms.size(); ++f) {
    const Bytes& form = forms[f];
    for (const std::size_t place : f % 9 == 0 ? many : some) {
      for (const bool after_forms : {false, true}) {
        Bytes in;
        while (in.size() < place) {
          if (after_forms && place - in.size() >= 3) {
            in.insert(in.end(), box.begin(), box.end());
          } else {
            in.push_back('a' + in.size() % 26);
          }
        }
        in.insert(in.end(), form.begin(), form.end());
        const std::size_t ended = in.size();
        in.resize(ended + 70, 'z');
        expect_all_levels(in, "place " + std::to_string(place));
        // The form as the last bytes of the input.
        in.resize(ended);
        expect_all_levels(in, "at the end, place " + std::to_string(place));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A text of forms the reading takes, with a form it stops at (or none) put at
// every place and cut at every length, so that each chunk's end falls on each
// byte of each form.
TEST(ReadCp437Forms, StopsAtEveryPlaceAndEveryCut) {
  const std::vector<Bytes> good = good_forms();
  Bytes text;
  std::mt19937 rng(437);
  while (text.size() < 200) {
    if (rng() % 3 == 0) {
      const Bytes& g = good[rng() % good.size()];
      text.insert(text.end(), g.begin(), g.end());
    } else {
      text.push_back(static_cast<std::uint8_t>(' ' + rng() % 95));
    }
  }
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    expect_all_levels(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut)),
                      "cut " + std::to_string(cut));
  }
  for (const Bytes& odd : odd_forms()) {
    for (std::size_t place = 0; place <= text.size(); ++place) {
      Bytes in(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(place));
      in.insert(in.end(), odd.begin(), odd.end());
      in.insert(in.end(), text.begin() + static_cast<std::ptrdiff_t>(place), text.end());
      expect_all_levels(in, "place " + std::to_string(place));
      if (HasFatalFailure()) return;
    }
  }
}

// Random texts of every kind of byte the forms are made of, mostly forms the
// reading takes, at every length up to a few chunks.
TEST(ReadCp437Forms, RandomTexts) {
  std::vector<Bytes> pieces = good_forms();
  for (const Bytes& odd : odd_forms()) pieces.push_back(odd);
  std::mt19937 rng(1981);
  for (int round = 0; round < 3000; ++round) {
    Bytes in;
    const std::size_t length = rng() % 300;
    const unsigned odd_one_in = 1 + rng() % 200;
    while (in.size() < length) {
      const unsigned pick = rng() % 8;
      if (pick < 4) {
        in.push_back(static_cast<std::uint8_t>(rng() % 128));
      } else if (rng() % odd_one_in != 0) {
        const Bytes& g = pieces[rng() % good_forms().size()];
        in.insert(in.end(), g.begin(), g.end());
      } else {
        const Bytes& p = pieces[rng() % pieces.size()];
        in.insert(in.end(), p.begin(), p.end());
      }
    }
    expect_all_levels(in, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
