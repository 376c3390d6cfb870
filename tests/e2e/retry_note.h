// Window tests give some inputs again: a key a screen throws away while it redraws, a press a
// slow machine never delivered. Each such retry could also hide an input the program really
// lost, so each is logged where it happens, and a test that needed any says so as it ends.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace riverlink::e2e {

// Logs that `what` is being given again, and counts it against the test that runs.
void noteRetry(const std::string& what);

// The exit status once `key` (given by `give`) has ended the program, as `waitForExit` tells it
// within `each`; the key is given again, and each retry logged, up to four times in all. For a
// key that a full redraw running at that moment throws away, as a slow build makes likely.
std::optional<int> giveUntilEnded(
    const std::string& key, const std::function<void()>& give,
    const std::function<std::optional<int>(std::chrono::milliseconds)>& waitForExit,
    std::chrono::milliseconds each);

// Gives `key` (by `give`) until `shown` passes within `settle` of a press, for at most `limit`;
// each press after the first logged as a retry. For screens that throw away keys typed before
// they are ready (a flush, a key wait that starts after a drain).
bool giveUntilShown(const std::string& key, const std::function<void()>& give,
                    const std::function<bool(std::chrono::milliseconds)>& shown,
                    std::chrono::milliseconds limit, std::chrono::milliseconds settle);

}  // namespace riverlink::e2e
