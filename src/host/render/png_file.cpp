// libpng's simplified API does the writing; it reports errors through the image record instead
// of a long jump, which would skip C++ destructors. The picture is written under a hidden name
// beside its own and then put in place whole, so nobody ever opens half a file.
#include "host/render/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace riverlink::host::render {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<std::uint8_t> rgbBytes(std::span<const Pixel> pixels) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixels.size() * 3);
  for (Pixel p : pixels) {
    bytes.push_back(red(p));
    bytes.push_back(green(p));
    bytes.push_back(blue(p));
  }
  return bytes;
}

PngWritten failed(const std::filesystem::path& path, std::string_view reason) {
  return {false, "cannot write " + path.string() + ": " + std::string(reason)};
}

// A hidden file beside `path`, open for writing, made with the permissions any new file gets
// here; its name in `name`.
File temporaryBeside(const std::filesystem::path& path, std::string& name) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    name = (path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()) +
                                  "-" + std::to_string(attempt)))
               .string();
    int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) return nullptr;
    File file(fdopen(descriptor, "wb"));
    if (!file) {
      close(descriptor);
      std::remove(name.c_str());
    }
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

// A hard link cannot replace what is there, so the check and the placing cannot race; where the
// file system has no hard links, the check comes first instead.
int placeNew(const std::string& from, const std::filesystem::path& to) {
  if (link(from.c_str(), to.c_str()) == 0) return std::remove(from.c_str());
  if (errno == EEXIST) return -1;
  std::error_code ignored;
  if (std::filesystem::exists(to, ignored)) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(from.c_str(), to.c_str());
}

bool writeImage(std::FILE* file, std::span<const Pixel> pixels, int width, int height,
                std::string& reason) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  auto bytes = rgbBytes(pixels.first(static_cast<std::size_t>(width) * height));
  bool written = png_image_write_to_stdio(&image, file, 0, bytes.data(), 0, nullptr) != 0;
  if (!written) reason = image.message;
  png_image_free(&image);
  return written;
}

}  // namespace

PngWritten writePng(const std::filesystem::path& path, std::span<const Pixel> pixels, int width,
                    int height, IfExists ifExists) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) {
    return failed(path, "the frame is empty or smaller than its size");
  }
  std::error_code ignored;
  if (ifExists == IfExists::fail && std::filesystem::exists(path, ignored)) {
    return failed(path, std::strerror(EEXIST));
  }
  std::string temporary;
  File file = temporaryBeside(path, temporary);
  if (!file) return failed(path, std::strerror(errno));

  std::string reason;
  bool written = writeImage(file.get(), pixels, width, height, reason);
  if (std::fclose(file.release()) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (written) {
    int placed = ifExists == IfExists::fail ? placeNew(temporary, path)
                                            : std::rename(temporary.c_str(), path.c_str());
    if (placed != 0) {
      written = false;
      reason = std::strerror(errno);
    }
  }
  if (!written) {
    std::remove(temporary.c_str());
    return failed(path, reason);
  }
  return {true, {}};
}

}  // namespace riverlink::host::render
