// Where the screen sits in the window, and the stretch that keeps the other modes sharp.
#include "host/sdl/screen_area.h"

#include <gtest/gtest.h>

namespace riverlink {
namespace {

using sdl::Area;

TEST(ScreenAreaTest, WholeScalesCentredWithBars) {
  // Each area is left, top, width, height.
  struct Case {
    int width, height;
    Area area;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},       {1920, 1440, {0, 0, 1920, 1440}},
      {1920, 1080, {320, 60, 1280, 960}}, {2560, 1440, {320, 0, 1920, 1440}},
      {1000, 480, {180, 0, 640, 480}},    {600, 400, {33, 0, 533, 399}},  // too small: 4:3 only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdl::screenArea(c.width, c.height), c.area) << c.width << " x " << c.height;
  }
}

TEST(ScreenAreaTest, DefaultScaleAndSharpStretch) {
  EXPECT_EQ(sdl::defaultScale(1920, 1040), 2);
  EXPECT_EQ(sdl::defaultScale(3840, 2160), sdl::kMaxDefaultScale);
  // Still 1, though 450 lines cannot hold 480.
  EXPECT_EQ(sdl::defaultScale(800, 450), 1);
  EXPECT_EQ(sdl::sharpSize({640, 400}, {0, 0, 640, 480}), (render::FrameSize{640, 800}));
  // Whole multiples that cover the area: 200 lines need 5 times, 1000, to reach 960.
  EXPECT_EQ(sdl::sharpSize({320, 200}, {0, 0, 1280, 960}), (render::FrameSize{1280, 1000}));
  EXPECT_EQ(sdl::sharpSize({640, 480}, {0, 0, 1920, 1440}), (render::FrameSize{1920, 1440}));
}

}  // namespace
}  // namespace riverlink
