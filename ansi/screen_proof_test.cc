// The proof that the CBM text shows the same cells: the conversion of a
// fixture for every sequence and of every PC file of the corpus, with the
// command line's table, printed onto the CBM screen model (the machine's
// screen editor), gives exactly the planned cells within the width and the 16
// colours.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi_conversion.h"
#include "ansi/ansi_test_support.h"
#include "dusmeri/charset_tables.h"

namespace ansi {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A last row of 80 columns whose last two cells at either width (columns 39
// and 40, 79 and 80) are `end`: quotes and colour changes where the row ends.
std::string full_last_row(const std::string& end) {
  return std::string(38, 'a') + end + std::string(38, 'b') + end;
}

// 25 rows that fill the width, each its own letter and colour.
std::string full_screen() {
  std::string rows;
  for (int i = 0; i < 25; ++i) {
    rows +=
        "\x1b[" + std::to_string(31 + i % 7) + "m" + std::string(80, static_cast<char>('A' + i));
  }
  return rows;
}

std::vector<std::pair<std::string, std::string>> screens() {
  const std::string csi = "\x1b[";
  std::vector<std::pair<std::string, std::string>> out = {
      {"SGR", csi + "1;33;44mYellow on blue" + csi + "0m plain " + csi + "7mreverse" + csi +
                  "0;5;31;42mblink" + csi + "91;104mbright" + csi + "38;5;208m256" + csi +
                  "48;2;0;128;0m24-bit" + csi + "1;10;20;30tpablo\r\n"},
      {"blocks", csi + "31;42m\xDF\xDC\xDD\xDE\xDB " + csi + "0;37;44m\xB0\xB1\xB2\xDB\r\n"},
      {"quote mode", "\"" + csi + "31mA" + csi + "32m\"B" + csi + "44m\"\r\n" +
                         std::string(39, 'q') + "\"" + csi + "33mX"},
      {"full rows", std::string(80, 'x') + csi + "45m" + std::string(40, 'y') + "\r\nz"},
      {"cursor", csi + "5;10Hdown" + csi + "2Aup" + csi + "3Dback" + csi + "20Cfwd" + csi + "s" +
                     csi + "H" + csi + "uend" + csi + "12;3fhvp" + csi + "100Cwrap"},
      {"erase", "line" + csi + "41m" + csi + "K\r\n" + csi + "2J" + csi + "44mcleared" + csi +
                    "1K\r\nabc" + csi + "J"},
      {"a full last row", full_last_row(csi + "32m" + "y" + csi + "7;33m" + "z")},
      {"a blank before the last cell", full_last_row(csi + "0m" + " " + csi + "44m" + " ")},
      {"a full last row ending in a quote", full_last_row(csi + "35m" + "\"\"")},
      {"the same in quote mode", full_last_row("\"" + csi + "36m" + "\"")},
      {"the same with a colour", "\"" + full_last_row(csi + "36m" + "x\"")},
      {"a quote before the last cell", full_last_row("\"" + csi + "31m" + "x")},
      {"a full screen", full_screen()},
      {"a full screen and more", full_screen() + "\r\n" + full_screen()},
  };
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(CORPUS_DIR) / "ibm")) {
    out.emplace_back(entry.path().filename().string(), read_file(entry.path()));
  }
  return out;
}

// Screens made of random pieces: every sequence with random numbers, the
// controls, quotes, blocks and any byte at all.
std::vector<std::pair<std::string, std::string>> random_screens() {
  std::mt19937 random(19);
  const std::vector<std::string> finals = {"m", "A", "B", "C", "D", "H", "f", "J", "K", "s", "u"};
  const std::string glyphs = "\"\"\"ab \xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF";
  std::vector<std::pair<std::string, std::string>> out;
  for (int n = 0; n < 100; ++n) {
    std::string bytes;
    for (int piece = 0; piece < 300; ++piece) {
      const unsigned kind = random() % 10;
      if (kind < 3) {
        bytes += "\x1b[" + std::to_string(random() % 110) + ";" + std::to_string(random() % 50) +
                 finals[random() % finals.size()];
      } else if (kind == 3) {
        bytes += random() % 2 ? "\r\n" : "\r";
      } else if (kind == 4) {
        bytes += static_cast<char>(random() % 256);
      } else {
        bytes += glyphs[random() % glyphs.size()];
      }
    }
    out.emplace_back("random screen " + std::to_string(n), bytes);
  }
  return out;
}

TEST(ScreenProof, TheCbmScreenShowsThePlannedCells) {
  std::vector<std::pair<std::string, std::string>> all = screens();
  for (auto& screen : random_screens()) all.push_back(std::move(screen));
  for (const auto& [what, bytes] : all) {
    for (const int width : {40, 80}) {
      AnsiOptions options;
      options.clear = true;
      options.plan.width = width;
      options.plan.cbm_bytes = [](char32_t c) {
        return dusmeri::translate_unicode_char(c, {CbmCharset::text, dusmeri::TableForm::mended});
      };
      const AnsiConversion conversion = convert_ansi_screen(bytes, options);

      EXPECT_EQ(screen_difference(conversion.plan, conversion.cbm), "") << what << " at " << width;
    }
  }
}

}  // namespace
}  // namespace ansi
