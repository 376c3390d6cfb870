// Where the screen sits in the window, and the stretch that keeps the other modes sharp.
#include "host/sdl/screen_area.h"

#include <gtest/gtest.h>

namespace riverlink {
namespace {

using host::sdl::Area;

TEST(ScreenAreaTest, WholeScalesCentredWithBars) {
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
    EXPECT_EQ(host::sdl::screenArea(c.width, c.height), c.area) << c.width << " x " << c.height;
  }
}

TEST(ScreenAreaTest, DefaultScaleAndSharpStretch) {
  EXPECT_EQ(host::sdl::defaultScale(1920, 1040), 2);
  EXPECT_EQ(host::sdl::defaultScale(3840, 2160), host::sdl::kMaxDefaultScale);
  EXPECT_EQ(host::sdl::defaultScale(800, 450), 1);
  EXPECT_EQ(host::sdl::sharpSize({640, 400}, {0, 0, 640, 480}),
            (host::render::FrameSize{640, 800}));
  EXPECT_EQ(host::sdl::sharpSize({320, 200}, {0, 0, 1280, 960}),
            (host::render::FrameSize{1280, 1000}));
  EXPECT_EQ(host::sdl::sharpSize({640, 480}, {0, 0, 1920, 1440}),
            (host::render::FrameSize{1920, 1440}));
}

TEST(ScreenAreaTest, MousePointsAndScreenPixels) {
  using host::sdl::OutputPoint;
  using host::sdl::ScreenPixel;
  const Area barred = host::sdl::screenArea(1400, 1000);  // scale 2 at (60, 20)
  struct Case {
    OutputPoint point;
    ScreenPixel pixel;
  };
  const Case cases[] = {
      {{60.5, 20.5}, {0, 0}},
      {{61.9, 21.9}, {0, 0}},
      {{62.0, 22.0}, {1, 1}},
      {{261.5, 421.5}, {100, 200}},
      {{1339.5, 979.5}, {639, 479}},
      {{10, 10}, {-25, -5}},  // on the bars: off the screen, for the range to hold back
      {{1400, 1000}, {670, 490}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::sdl::screenPixelAt(barred, c.point), c.pixel) << c.point.x << ", " << c.point.y;
  }
  EXPECT_EQ(host::sdl::outputPointOf(barred, {100, 200}), (OutputPoint{261, 421}));

  // The centre of every pixel leads back to that pixel, at whole and broken scales alike.
  for (Area area : {barred, host::sdl::screenArea(640, 480), host::sdl::screenArea(500, 500)}) {
    for (int y = 0; y < 480; y += 7) {
      for (int x = 0; x < 640; x += 3) {
        ASSERT_EQ(host::sdl::screenPixelAt(area, host::sdl::outputPointOf(area, {x, y})),
                  (ScreenPixel{x, y}))
            << area.width << " wide, pixel " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace riverlink
