#include "core/byte_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/kernel_levels.h"
#include "core/translation_cache.h"
#include "dusmeri/dusmeri_profile.h"
#include "kelvaro/charset_tables.h"
#include "kelvaro/kelvaro_profile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Translate = std::function<ByteString(std::uint8_t)>;

std::vector<KernelLevel> levels() {
  return available_kernel_levels();
}

// Lengths around every width the kernels step by (8, 16, 32) and across the
// 512-byte block of a file.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> out;
  for (std::size_t n = 0; n <= 100; ++n) out.push_back(n);
  for (std::size_t n : {127, 128, 129, 255, 256, 257, 511, 512, 513, 1000}) out.push_back(n);
  return out;
}

constexpr std::uint8_t kStops[] = {0, 10, 13, 26};

bool is_stop(std::uint8_t b) {
  return b == 0 || b == 10 || b == 13 || b == 26;
}

// Each buffer is its own allocation of exactly its length, so that the sanitizer
// catches a kernel that reads past it.
void expect_stop_bits(const Bytes& p, const std::string& what) {
  for (const bool ctrl_z_stops : {false, true}) {
    for (const KernelLevel level : levels()) {
      // The stop bits mark exactly the stop bytes; the words start out full of
      // ones, which must all be cleared but the stops'.
      const std::size_t words = (p.size() + 63) / 64;
      std::vector<std::uint64_t> bits(words + 1, ~std::uint64_t{0});
      std::vector<std::uint64_t> crs(words + 1, ~std::uint64_t{0});
      std::vector<std::uint64_t> lfs(words + 1, ~std::uint64_t{0});
      stop_bits_at(level, p.data(), p.size(), ctrl_z_stops, bits.data(), crs.data(), lfs.data());
      for (std::size_t i = 0; i < words * 64; ++i) {
        const bool in = i < p.size();
        const bool stop =
            in && (p[i] == 13 || p[i] == 10 || p[i] == 0 || (p[i] == 26 && ctrl_z_stops));
        ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, stop ? 1u : 0u)
            << kernel_level_name(level) << ", " << what << ", length " << p.size() << ", byte " << i
            << (ctrl_z_stops ? ", Ctrl-Z stops" : ", Ctrl-Z is data");
        ASSERT_EQ((crs[i / 64] >> (i % 64)) & 1, in && p[i] == 13 ? 1u : 0u)
            << kernel_level_name(level) << ", CR bits, " << what << ", byte " << i;
        ASSERT_EQ((lfs[i / 64] >> (i % 64)) & 1, in && p[i] == 10 ? 1u : 0u)
            << kernel_level_name(level) << ", LF bits, " << what << ", byte " << i;
      }
      ASSERT_EQ(bits[words], ~std::uint64_t{0}) << "a word past the bytes was written";
      ASSERT_EQ(crs[words], ~std::uint64_t{0}) << "a CR word past the bytes was written";
      ASSERT_EQ(lfs[words], ~std::uint64_t{0}) << "an LF word past the bytes was written";
    }
  }
}

TEST(StopBits, FindsEachStopByteAtEveryPlace) {
  std::mt19937 rng(1201);
  for (const std::size_t n : lengths()) {
    Bytes p(n);
    for (auto& b : p) {
      do b = static_cast<std::uint8_t>(rng());
      while (is_stop(b));
    }
    expect_stop_bits(p, "no stop");
    for (std::size_t at = 0; at < n; ++at) {
      for (const std::uint8_t stop : kStops) {
        const std::uint8_t old = p[at];
        p[at] = stop;
        expect_stop_bits(p, "byte " + std::to_string(stop) + " at " + std::to_string(at));
        // A second stop further on is marked too.
        if (at + 3 < n) {
          const std::uint8_t later = p[at + 3];
          p[at + 3] = kStops[(at + stop) % 4];
          expect_stop_bits(p, "two stops from " + std::to_string(at));
          p[at + 3] = later;
        }
        p[at] = old;
      }
    }
  }
}

TEST(StopBits, EveryByteValueAndRandomText) {
  for (int v = 0; v < 256; ++v) {
    for (const std::size_t n : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 70}) {
      expect_stop_bits(Bytes(n, static_cast<std::uint8_t>(v)), "all " + std::to_string(v));
    }
  }
  // Random bytes of every value, stops rare or common.
  std::mt19937 rng(77);
  for (const unsigned one_in : {4u, 40u, 400u}) {
    for (const std::size_t n : lengths()) {
      Bytes p(n);
      for (auto& b : p) {
        b = static_cast<std::uint8_t>(rng());
        if (rng() % one_in == 0) b = kStops[rng() % 4];
      }
      expect_stop_bits(p, "random, a stop in " + std::to_string(one_in));
    }
  }
}

// --- ascii_run --------------------------------------------------------------------

TEST(AsciiRun, StopsAtTheFirstByteFrom128AtEveryPlace) {
  std::mt19937 rng(128);
  for (const std::size_t n : lengths()) {
    Bytes p(n);
    for (auto& b : p) b = static_cast<std::uint8_t>(rng() % 128);
    for (const KernelLevel level : levels()) {
      ASSERT_EQ(ascii_run_at(level, p.data(), n), n) << kernel_level_name(level) << ", " << n;
    }
    for (std::size_t at = 0; at < n; ++at) {
      // The lowest and highest such bytes, and one more later that must not be
      // taken for the first.
      for (const std::uint8_t high : {std::uint8_t{0x80}, std::uint8_t{0xC3}, std::uint8_t{0xFF}}) {
        Bytes q = p;
        q[at] = high;
        if (at + 5 < n) q[at + 5] = 0x80;
        for (const KernelLevel level : levels()) {
          ASSERT_EQ(ascii_run_at(level, q.data(), n), at)
              << kernel_level_name(level) << ", byte " << int{high} << " at " << at << " of " << n;
        }
      }
    }
  }
}

// --- first_break ------------------------------------------------------------------

TEST(FirstBreak, FindsTheFirstNamedByteAtEveryPlace) {
  const ByteBreaks sets[] = {
      {.a = 27, .b = 9}, {.a = 27}, {.b = 9}, {.a = 27, .b = 9, .high = true}, {.high = true}, {}};
  auto is_break = [](const ByteBreaks& s, std::uint8_t c) {
    return (c != 0 && (c == s.a || c == s.b)) || (s.high && c >= 128);
  };
  std::mt19937 rng(27);
  for (const ByteBreaks& set : sets) {
    for (const std::size_t n : lengths()) {
      // Bytes that are no break of this set, NUL and the neighbours of 9 and 27
      // among them.
      Bytes p(n);
      for (auto& b : p) {
        do b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 32 : rng());
        while (is_break(set, b));
      }
      for (const KernelLevel level : levels()) {
        ASSERT_EQ(first_break_at(level, p.data(), n, set), n) << kernel_level_name(level);
      }
      for (std::size_t at = 0; at < n; ++at) {
        for (const std::uint8_t c : {std::uint8_t{9}, std::uint8_t{27}, std::uint8_t{200}}) {
          if (!is_break(set, c)) continue;
          Bytes q = p;
          q[at] = c;
          if (at + 3 < n) q[at + 3] = c;  // a later one must not be taken for the first
          for (const KernelLevel level : levels()) {
            ASSERT_EQ(first_break_at(level, q.data(), n, set), at)
                << kernel_level_name(level) << ", byte " << int{c} << " at " << at << " of " << n;
          }
        }
      }
    }
  }
  // Every byte breaks where all of them do.
  const Bytes text(40, 'a');
  EXPECT_EQ(first_break(text.data(), text.size(), {.all = true}), 0u);
}

// --- translate_bytes --------------------------------------------------------------

struct Profile {
  const char* name;
  Translate translate;
  /// The form the kernels read the table in.
  TranslateForm form;
};

// Results of b % `mod` bytes, each byte ~b, but the last of an 8-byte result
// `eighth` (where 0 to 255).
Translate lengths_up_to(int mod, int eighth = -1) {
  return [mod, eighth](std::uint8_t b) {
    ByteString out(b % mod, static_cast<char>(~b));
    if (out.size() == 8 && eighth >= 0) out.back() = static_cast<char>(eighth);
    return out;
  };
}

// The programs' own tables, and made-up ones that reach what the real ones do
// not: results of every length from 0 to 8, of every form of the word tables
// and its edges, and results too long for a word.
std::vector<Profile> profiles() {
  static kelvaro::ControlMode convert = kelvaro::ControlMode::convert;
  static kelvaro::ControlMode miss_out = kelvaro::ControlMode::miss_out;
  using F = TranslateForm;
  return {
      {"kelvaro convert", kelvaro::make_profile(convert).translate, F::word8},
      {"kelvaro miss out", kelvaro::make_profile(miss_out).translate, F::word3},
      {"kelvaro UTF-8",
       [](std::uint8_t b) {
         kelvaro::IbmOutput output(kelvaro::ControlMode::convert);
         output.utf8 = true;
         return kelvaro::translate_cbm_char(b, output);
       },
       F::word8},
      {"dusmeri", dusmeri::make_profile().translate, F::word3},
      // Each 8-byte result ends in a byte of its own.
      {"lengths 0 to 8", lengths_up_to(9), F::word_and_length},
      {"lengths 0 to 7", lengths_up_to(8), F::word7},
      {"lengths 0 to 4", lengths_up_to(5), F::word7},
      {"lengths 0 to 3", lengths_up_to(4), F::word3},
      // The 8-byte results end in one byte: as the brace names do; the least
      // such byte the top byte can stand for (no bias) and the greatest; and
      // one below 8, which a top byte would take for a length.
      {"lengths 0 to 8, names", lengths_up_to(9, '}'), F::word8},
      {"lengths 0 to 8, no bias", lengths_up_to(9, 8), F::word8},
      {"lengths 0 to 8, most bias", lengths_up_to(9, 255), F::word8},
      {"lengths 0 to 8, ends low", lengths_up_to(9, 7), F::word_and_length},
      {"lengths 0 to 9", lengths_up_to(10), F::general},
      {"long results", [](std::uint8_t b) { return ByteString(b % 11, static_cast<char>(b)); },
       F::general},
      {"lengths 0 to 16", lengths_up_to(17), F::general},
      {"one of 8, the rest of 1",
       [](std::uint8_t b) { return ByteString(b == 200 ? 8 : 1, static_cast<char>(b | 8)); },
       F::word8},
      {"all dropped", [](std::uint8_t) { return ByteString(); }, F::word3},
      {"all one byte", [](std::uint8_t b) { return ByteString(1, static_cast<char>(b ^ 0x5a)); },
       F::word3},
      {"all eight bytes", [](std::uint8_t b) { return ByteString(8, static_cast<char>(b)); },
       F::word_and_length},
      // Only dropped bytes break the runs, whose gaps the vectors close.
      {"some dropped",
       [](std::uint8_t b) {
         return b % 16 == 5 ? ByteString() : ByteString(1, static_cast<char>(~b));
       },
       F::word3},
      // One byte value left over: dropped bytes cannot be told from longer results.
      {"no second sentinel",
       [](std::uint8_t b) { return b == 7 ? ByteString() : ByteString(1, static_cast<char>(b)); },
       F::word3},
  };
}

ByteString reference_translation(const Translate& translate, const Bytes& in) {
  ByteString out;
  for (const std::uint8_t b : in) out += translate(b);
  return out;
}

// Bytes past the room the contract asks for, which no store may reach.
constexpr std::size_t kGuard = 32;
constexpr std::uint8_t kUnwritten = 0xee;

void expect_translation(const Profile& profile, const TranslationCache& cache, const Bytes& in,
                        const std::string& what) {
  const ByteString want = reference_translation(profile.translate, in);
  for (const KernelLevel level : levels()) {
    // Exactly the room the contract asks for, and a guard behind it, in an
    // allocation of its own.
    const std::size_t room = in.size() * cache.max_length() + kTranslateSlack;
    Bytes out(room + kGuard, kUnwritten);
    const std::size_t length = translate_bytes_at(level, cache, in.data(), in.size(), out.data());
    ASSERT_EQ(ByteString(reinterpret_cast<const char*>(out.data()), std::min(length, out.size())),
              want)
        << kernel_level_name(level) << ", " << profile.name << ", " << what << ", length "
        << in.size();
    ASSERT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(room), out.end()),
              Bytes(kGuard, kUnwritten))
        << kernel_level_name(level) << ", " << profile.name << ", " << what
        << ": a store past the room, length " << in.size();
  }
}

// The bytes of a profile that have a one-byte result, and those that have not.
struct Split {
  Bytes single;
  Bytes other;
};

Split split(const Translate& translate) {
  Split s;
  for (int b = 0; b < 256; ++b) {
    (translate(static_cast<std::uint8_t>(b)).size() == 1 ? s.single : s.other)
        .push_back(static_cast<std::uint8_t>(b));
  }
  return s;
}

TEST(TranslateBytes, EveryByteValueAloneAndInRuns) {
  for (const Profile& profile : profiles()) {
    const TranslationCache cache(profile.translate);
    Bytes all(256);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<std::uint8_t>(b);
    expect_translation(profile, cache, all, "0 to 255");
    expect_translation(profile, cache, Bytes(all.rbegin(), all.rend()), "255 to 0");
    for (int b = 0; b < 256; ++b) {
      for (const std::size_t n : {1, 16, 37}) {
        expect_translation(profile, cache, Bytes(n, static_cast<std::uint8_t>(b)),
                           "all " + std::to_string(b));
      }
    }
  }
}

TEST(TranslateBytes, RandomTextOfEveryLength) {
  std::mt19937 rng(5150);
  for (const Profile& profile : profiles()) {
    const TranslationCache cache(profile.translate);
    const Split s = split(profile.translate);
    for (const std::size_t n : lengths()) {
      Bytes any(n);
      for (auto& b : any) b = static_cast<std::uint8_t>(rng());
      expect_translation(profile, cache, any, "random bytes");
      // Text as the programs see it: mostly one-byte results, a few others.
      if (s.single.empty() || s.other.empty()) continue;
      for (const unsigned one_in : {3u, 30u}) {
        Bytes text(n);
        for (auto& b : text) {
          const Bytes& from = rng() % one_in == 0 ? s.other : s.single;
          b = from[rng() % from.size()];
        }
        expect_translation(profile, cache, text, "text, another in " + std::to_string(one_in));
      }
    }
  }
}

TEST(TranslateBytes, OtherResultsAtEveryPlaceOfARunOfOneByteResults) {
  // A run of one-byte results broken by one or two bytes of other lengths at
  // each place: every way a vector's run can start, stop and start again.
  std::mt19937 rng(42);
  for (const Profile& profile : profiles()) {
    const TranslationCache cache(profile.translate);
    const Split s = split(profile.translate);
    if (s.single.empty() || s.other.empty()) continue;
    for (const std::size_t n : {15, 16, 17, 31, 32, 33, 48, 64, 65}) {
      Bytes run(n);
      for (auto& b : run) b = s.single[rng() % s.single.size()];
      for (std::size_t at = 0; at < n; ++at) {
        for (const std::size_t gap : {0, 1, 5}) {
          Bytes in = run;
          in[at] = s.other[rng() % s.other.size()];
          if (at + gap + 1 < n) in[at + gap + 1] = s.other[rng() % s.other.size()];
          expect_translation(profile, cache, in, "others at " + std::to_string(at));
        }
      }
      // Nothing but other lengths, and the two alternating.
      Bytes others(n), alternating(n);
      for (std::size_t i = 0; i < n; ++i) {
        others[i] = s.other[rng() % s.other.size()];
        alternating[i] = i % 2 ? others[i] : run[i];
      }
      expect_translation(profile, cache, others, "only others");
      expect_translation(profile, cache, alternating, "alternating");
    }
  }
}

TEST(TranslateBytes, ChunksOf64WithFewAndManyLongerResults) {
  // The 512-bit translation takes 64 bytes at a time, packs the one-byte
  // results between the longer ones, spreads a chunk of 2- and 3-byte ones,
  // and past eight longer ones goes the scalar way for the rest of the run:
  // runs of one, two and three chunks and a part, with 0 to 64 longer (or
  // dropped) results at random places, and those of the first chunk last.
  if (best_kernel_level() < KernelLevel::avx512) {
    GTEST_SKIP() << "this processor or build lacks AVX-512 VBMI2, which the 64-byte form needs";
  }
  std::mt19937 rng(6502);
  for (const Profile& profile : profiles()) {
    const TranslationCache cache(profile.translate);
    const Split s = split(profile.translate);
    if (s.single.empty() || s.other.empty()) continue;
    for (const std::size_t n : {64, 128, 150, 192}) {
      for (std::size_t others = 0; others <= 64; ++others) {
        Bytes in(n);
        for (auto& b : in) b = s.single[rng() % s.single.size()];
        for (std::size_t k = 0; k < others; ++k) in[rng() % n] = s.other[rng() % s.other.size()];
        expect_translation(profile, cache, in, std::to_string(others) + " others");
        // The first 64 bytes of those last, after plain chunks.
        if (n == 64) continue;
        Bytes late(n);
        for (std::size_t k = 0; k < n; ++k) {
          late[k] = k < n - 64 ? s.single[rng() % s.single.size()] : in[k - (n - 64)];
        }
        expect_translation(profile, cache, late, std::to_string(others) + " others, late");
      }
    }
  }
}

// The length a word form gives a byte's result, as its kernel finds it.
std::size_t word_length(const TranslateTables& t, std::uint8_t b) {
  switch (t.form) {
    case TranslateForm::word3:
      return static_cast<std::size_t>(t.word4[b] >> 24);
    case TranslateForm::word7:
      return static_cast<std::size_t>(t.word[b] >> 56);
    case TranslateForm::word8:
      return static_cast<std::size_t>((t.word[b] >> 56) - t.length_bias);
    case TranslateForm::word_and_length:
      return t.short_length[b];
    case TranslateForm::general:
      break;
  }
  return 0;
}

TEST(TranslationCache, KernelTablesHoldEveryResultInTheirForm) {
  for (const Profile& profile : profiles()) {
    const TranslationCache cache(profile.translate);
    const TranslateTables& t = cache.kernel_tables();
    EXPECT_EQ(t.form, profile.form) << profile.name;
    EXPECT_EQ(t.form != TranslateForm::general, cache.packable()) << profile.name;
    // The byte that fills the last step of a run is one without a result.
    bool any_empty = false;
    for (int b = 0; b < 256; ++b) any_empty = any_empty || cache.length(b) == 0;
    EXPECT_EQ(t.has_empty, any_empty) << profile.name;
    if (t.has_empty) {
      const auto empty = static_cast<std::uint8_t>(t.empty_bytes);
      EXPECT_EQ(cache.length(empty), 0u) << profile.name;
      EXPECT_EQ(t.empty_bytes, empty * 0x0101010101010101ULL) << profile.name;
    }
    for (int b = 0; b < 256; ++b) {
      const ByteString want = profile.translate(static_cast<std::uint8_t>(b));
      EXPECT_EQ(ByteString(t.data + t.offset[b], t.length[b]), want);
      if (t.form != TranslateForm::general) {
        char word[8];
        if (t.form == TranslateForm::word3) {
          std::memcpy(word, &t.word4[b], sizeof t.word4[b]);
        } else {
          std::memcpy(word, &t.word[b], sizeof word);
        }
        const auto u = static_cast<std::uint8_t>(b);
        ASSERT_EQ(word_length(t, u), want.size()) << profile.name << ", byte " << b;
        EXPECT_EQ(ByteString(word, want.size()), want) << profile.name << ", byte " << b;
      }
    }
  }
}

// The tables a run of whole lines goes through, with the output's line end:
// kelvaro's CR LF and LF, dusmeri's CR.
TEST(TranslationCache, TablesWithLineEndsKeepAWordForm) {
  static kelvaro::ControlMode convert = kelvaro::ControlMode::convert;
  static kelvaro::ControlMode miss_out = kelvaro::ControlMode::miss_out;
  const TranslationCache c(kelvaro::make_profile(convert).translate);
  const TranslationCache m(kelvaro::make_profile(miss_out).translate);
  const TranslationCache d(dusmeri::make_profile().translate);
  EXPECT_EQ(c.with_line_ends("\r\n", false).kernel_tables().form, TranslateForm::word8);
  EXPECT_EQ(c.with_line_ends("\n", true).kernel_tables().form, TranslateForm::word8);
  EXPECT_EQ(m.with_line_ends("\r\n", false).kernel_tables().form, TranslateForm::word3);
  EXPECT_EQ(d.with_line_ends("\r", false).kernel_tables().form, TranslateForm::word3);
  EXPECT_EQ(d.with_line_ends("\r\n\r\n", false).kernel_tables().form, TranslateForm::word7);
  // A line end of 8 bytes is the only 8-byte result of kelvaro's table that
  // leaves control codes out; with the names, it ends otherwise than they do,
  // and leaves no top byte for lengths.
  EXPECT_EQ(m.with_line_ends("<br>\r\n\r\n", false).kernel_tables().form, TranslateForm::word8);
  EXPECT_EQ(c.with_line_ends("</line>\n", false).kernel_tables().form,
            TranslateForm::word_and_length);
  EXPECT_EQ(c.with_line_ends("<br>\r\n\r\n!", false).kernel_tables().form, TranslateForm::general);
}

}  // namespace
