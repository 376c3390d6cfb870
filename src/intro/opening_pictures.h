// The two opening pictures shown at start: a 640 x 480 picture built from five strips under a
// black palette and shown whole at once, then a 256-colour picture that fades in by palette
// changes, waits for a key and fades out again.
#pragma once

#include "device/pc.h"
#include "intro/opening_picture_files.h"

namespace riverlink::intro {

void showFirstPicture(device::Pc& pc);
void showSecondPicture(device::Pc& pc);

}  // namespace riverlink::intro
