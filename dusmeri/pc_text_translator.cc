#include "dusmeri/pc_text_translator.h"

#include <cstring>
#include <string>

#include "chars/cp437.h"
#include "core/byte_kernels.h"
#include "dusmeri/brace_names.h"

namespace dusmeri {
namespace {

constexpr std::uint16_t kCbmUnit = 256;
constexpr char32_t kByteOrderMark = 0xFEFF;
// A brace group longer than this is taken for ordinary text, not a name.
constexpr std::size_t kLongestName = 40;
// How far back a piece of a long line keeps a brace group still open for the
// next piece: its length is counted in characters that give text, and dropped
// characters inside it take bytes but count for nothing, so the bound in bytes
// is generous.
constexpr std::size_t kLongestHeldGroup = std::size_t{64} * 1024;

// The UTF-8 later bytes (10xxxxxx) of `bytes`, counted eight bytes at a time
// by the exact zero-byte test.
std::size_t later_bytes(ByteView bytes) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  std::size_t later = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    const std::uint64_t marks = zero_bytes((word & 0xC0C0C0C0C0C0C0C0ULL) ^ kHigh);
    later += static_cast<std::size_t>(((marks >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < bytes.size(); ++i) later += (to_byte(bytes[i]) & 0xC0) == 0x80 ? 1 : 0;
  return later;
}

}  // namespace

PcTextTranslator::PcTextTranslator(const TranslationCache& cache, PcTextOptions options,
                                   CliFile& file)
    : cache_(cache), options_(std::move(options)), file_(file) {}

ByteString dropped_characters_warning(std::uint64_t count, std::uint64_t line,
                                      std::uint64_t column) {
  return std::to_string(count) + (count == 1 ? " character has" : " characters have") +
         " no CBM or code page 437 equivalent and " + (count == 1 ? "was" : "were") +
         " dropped (the first at line " + std::to_string(line) + ", column " +
         std::to_string(column) + ")";
}

void PcTextTranslator::finish() {
  if (dropped_ == 0) return;
  file_.warn(dropped_characters_warning(dropped_, first_drop_line_, first_drop_column_));
}

void PcTextTranslator::decode_utf8(ByteView line) {
  std::uint32_t column = column_base_;
  for (std::size_t i = 0; i < line.size();) {
    ++column;
    // NUL never reaches a line, so code point 0 can only mean bytes that are
    // no UTF-8.
    const Utf8Char decoded = ::decode_utf8(line.substr(i));
    const char32_t cp = decoded.code_point;
    const std::size_t length = decoded.length;
    if (cp == 0) {
      fail_file("line " + std::to_string(file_.line()) + ", column " + std::to_string(column) +
                ": invalid UTF-8");
    }
    i += length;
    if (cp < 0x80) {
      units_.push_back(static_cast<std::uint16_t>(cp));
      columns_.push_back(column);
      continue;
    }
    if (cp == kByteOrderMark && file_.line() == 1 && column == 1) continue;
    // A character code page 437 holds reads as its byte does in a code page
    // 437 file, so that one text gives one file; only the others take the
    // glyph the CBM set shows.
    if (const std::uint8_t b = cp437_byte_for(cp); b != 0) {
      units_.push_back(b);
      columns_.push_back(column);
      continue;
    }
    if (options_.cbm_code_of) {
      if (const int code = options_.cbm_code_of(cp); code >= 0) {
        units_.push_back(static_cast<std::uint16_t>(kCbmUnit + code));
        columns_.push_back(column);
        continue;
      }
    }
    const ByteString replacement = options_.transliterate ? options_.transliterate(cp) : "";
    if (replacement.empty()) {
      if (dropped_++ == 0) {
        first_drop_line_ = file_.line();
        first_drop_column_ = column;
      }
      continue;
    }
    for (const char c : replacement) {
      units_.push_back(to_byte(c));
      columns_.push_back(column);
    }
  }
  column_base_ = column;
}

std::uint16_t PcTextTranslator::plain_unit(std::uint16_t unit) const {
  if (!options_.petcat_plain || unit >= 128) return unit;
  const auto code = petcat_plain_code(static_cast<char>(unit));
  return code ? static_cast<std::uint16_t>(kCbmUnit + *code) : unit;
}

void PcTextTranslator::take_names() {
  std::vector<std::uint16_t> named;
  named.reserve(units_.size());
  ByteString text;
  ByteString cbm;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    if (units_[i] != '{') {
      named.push_back(plain_unit(units_[i]));
      continue;
    }
    // The PC text from the brace on, as far as a name can reach.
    text.clear();
    for (std::size_t k = i;
         k < units_.size() && units_[k] < kCbmUnit && text.size() <= kLongestName; ++k) {
      text += from_byte(static_cast<std::uint8_t>(units_[k]));
      if (units_[k] == '}') break;
    }
    cbm.clear();
    const std::size_t taken = options_.match_name ? options_.match_name(text, cbm) : 0;
    if (taken > 0) {
      for (const char c : cbm) named.push_back(static_cast<std::uint16_t>(kCbmUnit + to_byte(c)));
      i += taken - 1;
      continue;
    }
    if (text.size() >= 2 && text.back() == '}' && text.find('{', 1) == ByteString::npos) {
      file_.warn("line " + std::to_string(file_.line()) + ", column " +
                 std::to_string(columns_.empty() ? i + 1 : columns_[i]) + ": unknown brace name " +
                 text + ", kept as text");
    }
    named.push_back(plain_unit(units_[i]));
  }
  units_.swap(named);
}

ByteView PcTextTranslator::translate(RunContext&, ByteView line, ProgressTicker*) {
  if (pending_.empty()) {
    const ByteView out = translate_text(line);
    column_base_ = 0;
    return out;
  }
  ByteString text = std::move(pending_);
  pending_.clear();
  text += line;
  translate_text(text);
  column_base_ = 0;
  return out_;
}

ByteView PcTextTranslator::translate_piece(RunContext&, ByteView piece, ProgressTicker*) {
  ByteString text = std::move(pending_);
  text += piece;
  // What may be the start of a character or a name that the next piece ends
  // waits: an unfinished UTF-8 sequence, and a brace group still open.
  std::size_t keep = text.size();
  if (options_.utf8) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const std::uint8_t b = to_byte(text[text.size() - back]);
      if ((b & 0xC0) == 0x80) continue;
      if (b >= 0xC0) keep = text.size() - back;
      break;
    }
  }
  if (options_.names) {
    const std::size_t brace = text.rfind('{');
    if (brace != ByteString::npos && text.find('}', brace) == ByteString::npos &&
        text.size() - brace <= kLongestHeldGroup && brace < keep) {
      keep = brace;
    }
  }
  pending_ = text.substr(keep);
  text.resize(keep);
  return translate_text(text);
}

void PcTextTranslator::put_pc_bytes(std::size_t count) {
  const std::size_t at = out_.size();
  out_.resize(at + count * cache_.max_length() + kTranslateSlack);
  auto* place = reinterpret_cast<std::uint8_t*>(out_.data() + at);
  const auto* in = reinterpret_cast<const std::uint8_t*>(pc_bytes_.data());
  out_.resize(at + translate_bytes(cache_, in, count, place));
}

ByteView PcTextTranslator::translate_utf8(ByteView line) {
  // Without names nothing looks back at the units: the line becomes code page
  // 437 bytes, which go through the byte kernels at once. Runs of ASCII are
  // copied whole, and a character from 128 up that code page 437 holds is read
  // here; any other (a CBM glyph, the byte order mark, a character to
  // transliterate or drop, bytes that are no UTF-8) as decode_utf8 reads it.
  out_.clear();
  const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
  const std::size_t n = line.size();
  // Each character read here gives at most one byte for each of its bytes;
  // the reading of the forms needs its room past the end.
  pc_bytes_.resize(n + kFormsSlack);
  auto* w = reinterpret_cast<std::uint8_t*>(pc_bytes_.data());
  std::size_t k = 0;  // bytes in pc_bytes_
  for (std::size_t i = 0; i < n;) {
    std::size_t got = 0;
    i += read_cp437_forms(p + i, n - i, w + k, got);
    k += got;
    column_base_ += static_cast<std::uint32_t>(got);
    if (i == n) break;
    const Utf8Char c = ::decode_utf8(line.substr(i));
    if (const std::uint8_t b = c.code_point != 0 ? cp437_byte_for(c.code_point) : 0; b != 0) {
      w[k++] = b;
      ++column_base_;
      i += c.length;
      continue;
    }
    units_.clear();
    columns_.clear();
    decode_utf8(line.substr(i, c.length));
    i += c.length;
    // A replacement may be longer than the character.
    if (k + units_.size() + (n - i) + kFormsSlack > pc_bytes_.size()) {
      pc_bytes_.resize(k + units_.size() + (n - i) + kFormsSlack);
      w = reinterpret_cast<std::uint8_t*>(pc_bytes_.data());
    }
    for (const std::uint16_t unit : units_) {
      if (unit < kCbmUnit) {
        w[k++] = static_cast<std::uint8_t>(unit);
        continue;
      }
      put_pc_bytes(k);
      k = 0;
      out_ += from_byte(static_cast<std::uint8_t>(unit - kCbmUnit));
    }
  }
  put_pc_bytes(k);
  return out_;
}

ByteBreaks PcTextTranslator::table_breaks() const {
  ByteBreaks breaks;
  // Inside a long line, and with a character or a name waiting, every line
  // goes through translate(); otherwise any byte from 128 up does.
  breaks.all = !pending_.empty() || column_base_ != 0;
  breaks.high = true;
  return breaks;
}

std::size_t PcTextTranslator::recodable(ByteView ahead) {
  recoded_from_ = nullptr;
  if (!quick() || !pending_.empty() || column_base_ != 0) return 0;
  // As translate_utf8 reads a line, without the full reading: it stops at the
  // first character that needs it.
  const auto* p = reinterpret_cast<const std::uint8_t*>(ahead.data());
  run_bytes_.resize(ahead.size() + kFormsSlack);
  recoded_from_ = ahead.data();
  recoded_taken_ = read_cp437_forms(
      p, ahead.size(), reinterpret_cast<std::uint8_t*>(run_bytes_.data()), recoded_written_);
  return recoded_taken_;
}

ByteView PcTextTranslator::recode_run(ByteView lines) {
  // Each character gave one byte: its later bytes (10xxxxxx) gave none. The
  // run is most of what recodable() took, so the later bytes of the rest are
  // the fewer to count.
  std::size_t later = 0;
  if (lines.data() == recoded_from_ && lines.size() <= recoded_taken_ &&
      recoded_taken_ - lines.size() < lines.size()) {
    later = (recoded_taken_ - recoded_written_) -
            later_bytes(ByteView(lines.data() + lines.size(), recoded_taken_ - lines.size()));
  } else {
    later = later_bytes(lines);
  }
  return {run_bytes_.data(), lines.size() - later};
}

ByteView PcTextTranslator::translate_text(ByteView line) {
  if (options_.utf8 && !options_.names) return translate_utf8(line);
  units_.clear();
  columns_.clear();
  if (options_.utf8) {
    decode_utf8(line);
  } else {
    for (std::size_t i = 0; i < line.size(); ++i) {
      units_.push_back(to_byte(line[i]));
      columns_.push_back(static_cast<std::uint32_t>(column_base_ + i + 1));
    }
    column_base_ += static_cast<std::uint32_t>(line.size());
  }
  if (options_.names) take_names();
  out_.clear();
  for (const std::uint16_t unit : units_) {
    if (unit >= kCbmUnit) {
      out_ += from_byte(static_cast<std::uint8_t>(unit - kCbmUnit));
    } else {
      const auto b = static_cast<std::uint8_t>(unit);
      out_.append(cache_.data(b), cache_.length(b));
    }
  }
  return out_;
}

}  // namespace dusmeri
