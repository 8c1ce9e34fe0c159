#include "formats/basic_program.h"

namespace cbm_formats {
namespace {

constexpr std::size_t kAddressBytes = 2;
// A line's link and number, before its text.
constexpr std::size_t kLineHeader = 4;
constexpr std::uint8_t kQuote = 34;
constexpr std::uint8_t kPi = 255;
// The longest line the editor takes, with its 0.
constexpr std::size_t kMaxLineBytes = 256;

std::uint16_t word_at(ByteView bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(to_byte(bytes[offset]) | (to_byte(bytes[offset + 1]) << 8));
}

// The text of one line as LIST prints it: keywords spelt out outside quotes.
ByteString listed_text(ByteView text, BasicDialect dialect) {
  ByteString out;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t b = to_byte(text[i]);
    if (b == kQuote) quoted = !quoted;
    if (quoted || b < 0x80 || b == kPi) {
      out += text[i];
      continue;
    }
    if (is_token_prefix(dialect, b) && i + 1 < text.size()) {
      const std::string_view keyword = keyword_of(dialect, b, to_byte(text[i + 1]));
      if (!keyword.empty()) {
        out += keyword;
        ++i;
        continue;
      }
    }
    const std::string_view keyword = keyword_of(dialect, b);
    // A byte that is no keyword of the dialect is printed as it is.
    if (keyword.empty()) {
      out += text[i];
    } else {
      out += keyword;
    }
  }
  return out;
}

}  // namespace

BasicStart basic_program_start(ByteView start, bool complete, bool known_program) {
  const BasicStart short_of_bytes = complete ? BasicStart::no : BasicStart::unknown;
  // Every BASIC starts at an address of the form $xx01: most text is told
  // apart at its first byte, without waiting for more.
  if (!start.empty() && start[0] != '\x01') return BasicStart::no;
  if (start.size() >= kAddressBytes) {
    BasicDialect dialect{};
    if (!basic_dialect_at(word_at(start, 0), dialect)) return BasicStart::no;
  }
  if (start.size() < kAddressBytes + 2) return short_of_bytes;
  const std::uint16_t load = word_at(start, 0);
  const std::uint16_t link = word_at(start, kAddressBytes);
  if (link == 0) return BasicStart::yes;
  if (known_program) {
    // A 0 ends the first line within the longest line there is.
    if (start.size() < kAddressBytes + kLineHeader) return short_of_bytes;
    const ByteView line = start.substr(kAddressBytes + kLineHeader, kMaxLineBytes);
    if (line.find('\0') != ByteView::npos) return BasicStart::yes;
    if (line.size() < kMaxLineBytes) return short_of_bytes;
    return BasicStart::no;
  }
  if (link <= load + kLineHeader) return BasicStart::no;
  const std::size_t next = link - load + kAddressBytes;
  if (start.size() < next) return short_of_bytes;
  return start[next - 1] == '\0' ? BasicStart::yes : BasicStart::no;
}

bool list_basic_program(ByteView file, BasicProgram& program, std::string& error) {
  program = {};
  if (file.size() < kAddressBytes || !basic_dialect_at(word_at(file, 0), program.dialect)) {
    error = "is not a BASIC program";
    return false;
  }
  program.load_address = word_at(file, 0);
  std::size_t at = kAddressBytes;  // the offset of the line's link
  std::string after = "the program's start";
  for (;;) {
    // The end: a link whose high byte is 0, as LOAD's linking stops there,
    // or the file ending where the next link would be (some programs are
    // saved without their end mark).
    if (at == file.size() || (at + 1 < file.size() && file[at + 1] == '\0')) return true;
    if (file.size() - at < kLineHeader) {
      error = "the program is cut off after " + after + " (the file ends inside a line)";
      return false;
    }
    const std::uint16_t number = word_at(file, at + 2);
    const std::string line = "line " + std::to_string(number);
    const std::size_t end = file.find('\0', at + kLineHeader);
    if (end == ByteView::npos) {
      error = line + " runs off the end of the file (the program is cut off)";
      return false;
    }
    const ByteView text = file.substr(at + kLineHeader, end - (at + kLineHeader));
    program.lines.push_back(std::to_string(number) + " " + listed_text(text, program.dialect));
    after = line;
    at = end + 1;
  }
}

}  // namespace cbm_formats
