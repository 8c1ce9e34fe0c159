#pragma once

// BASIC programs made in the tests: text typed as on the machine, tokenised
// as its editor does it (outside quotes, the first keyword of the table that
// the text begins with becomes its token) and saved as a PRG with its link
// chain. Control codes are written as {n}, a byte by its number.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/basic_tokens.h"

namespace basic_test {

// The bytes of `text` with each {n} taken as the byte n.
inline std::string with_codes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t close = text.find('}', i);
    if (text[i] == '{' && close != std::string::npos) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, close - i - 1)));
      i = close;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One line's text tokenised for `dialect`.
inline std::string tokenise(const std::string& text, cbm_formats::BasicDialect dialect) {
  const std::string bytes = with_codes(text);
  std::string out;
  bool quoted = false;
  bool data = false;  // the rest of a REM is kept as it is, as DATA's until ':'
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '"') quoted = !quoted;
    if (quoted || data || c == '"') {
      if (data && c == ':' && !quoted) data = false;
      out += c;
      ++i;
      continue;
    }
    std::string token;
    std::size_t matched = 0;
    const auto try_keyword = [&](std::string_view keyword, std::string bytes_for) {
      if (matched == 0 && !keyword.empty() && bytes.compare(i, keyword.size(), keyword) == 0) {
        token = std::move(bytes_for);
        matched = keyword.size();
      }
    };
    for (int t = 0x80; t <= 0xFE; ++t) {
      const auto b = static_cast<std::uint8_t>(t);
      if (cbm_formats::is_token_prefix(dialect, b)) {
        for (int second = 2; second < 0x30; ++second) {
          try_keyword(cbm_formats::keyword_of(dialect, b, static_cast<std::uint8_t>(second)),
                      std::string{static_cast<char>(b), static_cast<char>(second)});
        }
        continue;
      }
      try_keyword(cbm_formats::keyword_of(dialect, b), std::string(1, static_cast<char>(b)));
    }
    if (matched == 0) {
      out += c;
      ++i;
      continue;
    }
    out += token;
    if (token == "\x8f") data = true;  // REM
    i += matched;
  }
  return out;
}

/// A PRG loaded at `load` holding `lines` (number, text), tokenised for `dialect`.
inline std::string program(std::uint16_t load,
                           const std::vector<std::pair<int, std::string>>& lines,
                           cbm_formats::BasicDialect dialect = cbm_formats::BasicDialect::v2) {
  std::string out{static_cast<char>(load & 0xFF), static_cast<char>(load >> 8)};
  unsigned address = load;
  for (const auto& [number, text] : lines) {
    const std::string body = tokenise(text, dialect);
    address += 4 + static_cast<unsigned>(body.size()) + 1;
    out += static_cast<char>(address & 0xFF);
    out += static_cast<char>((address >> 8) & 0xFF);
    out += static_cast<char>(number & 0xFF);
    out += static_cast<char>(number >> 8);
    out += body;
    out += '\0';
  }
  out += std::string(2, '\0');
  return out;
}

}  // namespace basic_test
