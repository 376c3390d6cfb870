// Golden screenshots: the emulated screen rendered as a monitor shows it, compared with a
// committed reference PNG in tests/golden. A missing reference is written out for a person to
// look at (and the test fails until it is committed); a mismatch writes the actual image beside
// the reference as NAME.actual.png.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "device/screen.h"

namespace riverlink::testing {

// A GoogleTest assertion result: ASSERT_TRUE(matchesGolden(screen, "title")).
::testing::AssertionResult matchesGolden(const device::Screen& screen, const std::string& name);

}  // namespace riverlink::testing
