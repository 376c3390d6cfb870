// Two players' screens side by side, for any players that picture the screen: desktop windows
// or the page in a browser. Both are pictured afresh until they agree, or the time is up: a
// picture may catch a redraw half done, or a move the other side has not yet received.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "board_picture.h"
#include "x_screen.h"

namespace riverlink::e2e {

using ScreensAlike = std::function<bool(const Capture&, const Capture&)>;

// Both screens pass `seen` and are alike: whole, message bar included, unless told otherwise.
template <class A, class B>
bool sameScreens(
    A& a, B& b, const std::function<bool(const Capture&)>& seen,
    const ScreensAlike& alike = [](const Capture& x, const Capture& y) {
      return x.pixels == y.pixels;
    }) {
  using namespace std::chrono_literals;
  for (auto end = std::chrono::steady_clock::now() + 15s;; std::this_thread::sleep_for(50ms)) {
    a.waitForScreen(seen, 0ms);
    b.waitForScreen(seen, 0ms);
    if (seen(a.last()) && seen(b.last()) && alike(a.last(), b.last())) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

// Both boards read as `expected` and are alike pixel for pixel.
template <class A, class B>
::testing::AssertionResult boardsAgree(A& a, B& b, const PieceReader& reader, const Cells& expected,
                                       const std::string& step) {
  auto showsExpected = [&](const Capture& c) { return reader.read(c) == expected; };
  if (sameScreens(a, b, showsExpected, sameBoard)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after " << step << "\nexpected" << describe(expected)
                                       << a.name() << " shows" << describe(reader.read(a.last()))
                                       << b.name() << " shows" << describe(reader.read(b.last()));
}

}  // namespace riverlink::e2e
