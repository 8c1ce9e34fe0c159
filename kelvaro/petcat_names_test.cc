#include "kelvaro/petcat_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "chars/cbm_charsets.h"

namespace kelvaro {
namespace {

// Every control code's name is the one petcat was measured to write.
TEST(PetcatNames, AreThoseMeasuredOnPetcat) {
  std::ifstream in(std::string(CORPUS_DIR) + "/peers/petcat-text-names.tsv");
  ASSERT_TRUE(in) << "the measured names are missing";
  std::map<int, std::string> measured;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("byte", 0) == 0) continue;
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    measured[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
  }
  int compared = 0;
  for (int k = 0; k < 256; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    if (!is_cbm_control_code(b) || k == 13) continue;
    ASSERT_EQ(measured.count(k), 1U) << k;
    EXPECT_EQ(petcat_control_name(b), measured[k]) << k;
    ++compared;
  }
  EXPECT_EQ(compared, 63);
  EXPECT_EQ(petcat_control_name(13), "{$0d}");
}

}  // namespace
}  // namespace kelvaro
