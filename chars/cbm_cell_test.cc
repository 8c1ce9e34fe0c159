#include "chars/cbm_cell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ScreenCodes, PetsciiAndScreenCodesRoundTrip) {
  struct Case {
    int petscii;
    int screen;
  };
  // 64-95 are the first 32 screen codes; the duplicates 192-255 print as their
  // canonical codes; 255 is pi (94), as on the machine.
  for (const Case c : std::vector<Case>{{32, 32},
                                        {64, 0},
                                        {65, 1},
                                        {95, 31},
                                        {96, 64},
                                        {127, 95},
                                        {160, 96},
                                        {191, 127},
                                        {193, 65},
                                        {224, 96},
                                        {254, 126},
                                        {255, 94}}) {
    const auto k = static_cast<std::uint8_t>(c.petscii);
    EXPECT_EQ(screen_code_of(k), c.screen) << c.petscii;
    EXPECT_EQ(screen_code_of(petscii_of_screen_code(static_cast<std::uint8_t>(c.screen))),
              c.screen);
  }
}

// A cell made from the PETSCII code that prints it keeps that code, its
// reverse video in bit 7 and its colour; only a plain space, unshifted or
// shifted, shows nothing but the background.
TEST(CbmCell, FromPetsciiKeepsCodeReverseAndColour) {
  struct Case {
    int petscii;
    bool reverse;
    int screen;  // with the reverse bit
    bool blank;
  };
  for (const Case c : std::vector<Case>{{65, false, 1, false},
                                        {65, true, 129, false},
                                        {32, false, 32, true},
                                        {32, true, 160, false},
                                        {160, false, 96, true},
                                        {160, true, 224, false},
                                        {193, false, 65, false}}) {
    const CbmCell cell = CbmCell::from_petscii(static_cast<std::uint8_t>(c.petscii), c.reverse, 7);
    EXPECT_EQ(cell.code, c.screen) << c.petscii;
    EXPECT_EQ(cell.reverse(), c.reverse) << c.petscii;
    EXPECT_EQ(cell.colour, 7) << c.petscii;
    EXPECT_EQ(cell.petscii(), cbm_canonical_code(static_cast<std::uint8_t>(c.petscii)));
    EXPECT_EQ(cell.blank(), c.blank) << c.petscii;
  }
  EXPECT_TRUE(CbmCell{}.blank());
  EXPECT_EQ(CbmCell{}.colour, cbm_palette::kStartText);
}

}  // namespace
