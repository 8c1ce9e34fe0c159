#include "cli/screen_values.h"

#include <gtest/gtest.h>

#include "failure/failure.h"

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

  EXPECT_EQ(read_screen_width("040"), 40);
  EXPECT_EQ(read_screen_width("80"), 80);
  const auto usage_error = [](auto read, const char* value) -> std::string {
    try {
      read(value);
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.kind, FailureKind::usage);
      return failure.message;
    }
    return "accepted";
  };
  for (const char* bad : {"50", "", "4O", "800"}) {
    EXPECT_EQ(usage_error(read_screen_width, bad),
              "invalid width '" + std::string(bad) + "' (choose 40 or 80)");
  }

  EXPECT_EQ(read_screen_colour("light blue"), 14);
  EXPECT_EQ(read_screen_colour("0"), 0);
  EXPECT_EQ(usage_error(read_screen_colour, "pink"),
            "invalid colour 'pink' (a name such as blk, wht, lblu, light blue or gry3, or 0 to "
            "15)");
}

}  // namespace
