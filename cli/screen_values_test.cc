#include "cli/screen_values.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenValues, NumbersWidthsAndColoursReadOneWay) {
  struct Case {
    const char* value;
    std::optional<int> number;  // option_number(value, 2, 1000)
  };
  for (const Case& c : std::vector<Case>{{"25", 25},
                                         {"0025", 25},
                                         {"2", 2},
                                         {"1000", 1000},
                                         {"1", std::nullopt},
                                         {"1001", std::nullopt},
                                         {"", std::nullopt},
                                         {"25x", std::nullopt},
                                         {"+25", std::nullopt},
                                         {"-25", std::nullopt},
                                         {" 25", std::nullopt},
                                         {"99999999999", std::nullopt}}) {
    EXPECT_EQ(option_number(c.value, 2, 1000), c.number) << c.value;
  }

  int width = 0;
  EXPECT_EQ(read_screen_width("040", width), "");
  EXPECT_EQ(width, 40);
  EXPECT_EQ(read_screen_width("80", width), "");
  EXPECT_EQ(width, 80);
  for (const char* bad : {"50", "", "4O", "800"}) {
    width = 7;
    EXPECT_EQ(read_screen_width(bad, width),
              "invalid width '" + std::string(bad) + "' (choose 40 or 80)");
    EXPECT_EQ(width, 7) << "a bad value leaves the width as it was";
  }

  int colour = -1;
  EXPECT_EQ(read_screen_colour("light blue", colour), "");
  EXPECT_EQ(colour, 14);
  EXPECT_EQ(read_screen_colour("0", colour), "");
  EXPECT_EQ(colour, 0);
  EXPECT_EQ(read_screen_colour("pink", colour),
            "invalid colour 'pink' (a name such as blk, wht, lblu, light blue or gry3, or 0 to "
            "15)");
  EXPECT_EQ(colour, 0);
}

}  // namespace
