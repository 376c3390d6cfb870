// What every run of the whole system meets first: the two opening pictures and their key waits.
#pragma once

#include "host/headless/headless_host.h"
#include "support/headless_pc.h"

namespace riverlink::testing {

// The tones the opening pictures sound (one at each key wait of the second picture).
inline constexpr std::size_t kOpeningTones = 2;

// Script steps that pass the opening pictures: a key for the first picture, one before the
// second fades in and one after it has; the title then comes up with no key waiting, so the
// script's next key (one tick or more later) is read at the title.
host::headless::HeadlessHost& passOpeningPictures(host::headless::HeadlessHost& host);

// Puts the built opening pictures into a test's own asset folder.
void copyOpeningPictures(const TempFolder& folder);

}  // namespace riverlink::testing
