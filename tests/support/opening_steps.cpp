#include "support/opening_steps.h"

#include <filesystem>

#include "intro/opening_pictures.h"

namespace riverlink::testing {

namespace {

// The first ramp of the fade-in waits one tick per entry.
constexpr double kFadeInTicks = static_cast<double>(intro::kFirstRamp.size());

}  // namespace

host::headless::HeadlessHost& passOpeningPictures(host::headless::HeadlessHost& host) {
  // The title's tone waits for the last opening tone to end, so the title shows one tick after
  // the last key; the wait keeps the script's next key from arriving before it.
  return host.key(" ", 1).key(" ", 1).key(" ", kFadeInTicks + 3).wait(3);
}

void copyOpeningPictures(const TempFolder& folder) {
  const std::filesystem::path built(RIVERLINK_TEST_ASSET_DIR);
  for (const auto& strip : intro::kStrips) {
    std::filesystem::copy_file(built / strip.file, folder.path() / strip.file);
  }
  for (auto name : {intro::kSecondPictureFile, intro::kPaletteFile}) {
    std::filesystem::copy_file(built / name, folder.path() / name);
  }
}

}  // namespace riverlink::testing
