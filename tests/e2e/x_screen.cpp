/*
 * Finds, captures and steers other programs' windows through one Xlib connection. Both searches
 * walk the window tree from the root with the same recursive function and differ only in the last
 * test a window must pass. The handle they return can go stale at any time, so most calls hold a
 * guard that swallows X errors, and a failed look gives an empty result instead of ending the
 * test. Captures turn server pixels into 0 to 255 components, so that tests needn't know the
 * visual.
 */
#include "x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdio>
#include <stdexcept>

namespace riverlink::e2e {

namespace {

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};
// XDestroyImage frees the pixel data along with the structure, which XFree alone would not.
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

using WindowTest = std::function<bool(Window)>;

int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

// A window may be destroyed while the tree is walked (a program makes and drops windows as it
// starts); asking about it then is an error that would otherwise end the test.
class VanishedWindowsIgnored {
 public:
  // The error handler belongs to the whole process, not to a display, so the one in force is kept
  // and put back at the end of the scope.
  explicit VanishedWindowsIgnored(Display* display)
      : display_(display), previous_(XSetErrorHandler(ignoreError)) {}
  ~VanishedWindowsIgnored() {
    // Errors of requests without a reply arrive later. The sync brings them in while they are
    // still ignored; without it they would reach the restored handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  VanishedWindowsIgnored(const VanishedWindowsIgnored&) = delete;
  VanishedWindowsIgnored& operator=(const VanishedWindowsIgnored&) = delete;

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

// Depth first, a window before its children, and the first match ends the walk. A match has
// exactly this title, is viewable and passes wanted; a window without a name is still searched for
// children.
std::optional<Window> search(Display* display, Window window, const std::string& title,
                             const WindowTest& wanted) {
  XWindowAttributes attributes{};
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    std::unique_ptr<char, XFreer> owned(name);
    if (title == name && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable && wanted(window)) {
      return window;
    }
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // A window that has vanished ends only its own branch: the caller goes on with the next sibling.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  std::unique_ptr<Window, XFreer> owned(children);
  for (unsigned i = 0; i < count; ++i) {
    if (auto found = search(display, children[i], title, wanted)) return found;
  }
  return std::nullopt;
}

// One colour component of an X pixel, whatever the visual's layout, as 0 to 255.
int component(unsigned long pixel, unsigned long mask) {
  // A mask of zero would make the shift as wide as the type and the division below one by zero.
  if (mask == 0) return 0;
  unsigned long value = (pixel & mask) >> std::countr_zero(mask);
  unsigned long top = mask >> std::countr_zero(mask);
  // Scales by the component's own maximum. With mask 0xF800 the top is 31, so 31 becomes 255 and
  // 16 becomes 131.
  return static_cast<int>(value * 255 / top);
}

// Windows come and go while a program starts (SDL makes and drops some of its own), so one can
// vanish between being listed and being looked at. Xlib's default handler would end the test
// for that; here the call just fails, and the search goes on.
int ignoreVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      error->error_code == BadMatch) {
    return 0;
  }
  // Other errors are printed so that they can be noticed, but the program goes on after them too.
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  return 0;
}

}  // namespace

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {
  if (!display_) throw std::runtime_error("no X display (is DISPLAY set?)");
  // Stays in force after the constructor, for calls that hold no guard of their own, such as
  // requestClose.
  XSetErrorHandler(ignoreVanishedWindows);
}

std::optional<Window> XScreen::findWindow(const std::string& title, Window except) {
  Display* display = display_.get();
  VanishedWindowsIgnored ignored(display);
  return search(display, DefaultRootWindow(display), title,
                [except](Window window) { return window != except; });
}

std::optional<Window> XScreen::findWindowOf(pid_t pid, const std::string& title) {
  Display* display = display_.get();
  VanishedWindowsIgnored ignored(display);
  Atom property = XInternAtom(display, "_NET_WM_PID", False);
  auto opened = [&](Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window without the property also gives Success, but no data, so both are tested.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        !data) {
      return false;
    }
    std::unique_ptr<unsigned char, XFreer> owned(data);
    // Format 32 comes as longs, whatever their width.
    return format == 32 && count == 1 && *reinterpret_cast<long*>(data) == pid;
  };
  return search(display, DefaultRootWindow(display), title, opened);
}

Capture XScreen::capture(Window window) {
  XWindowAttributes attributes{};
  {
    VanishedWindowsIgnored ignored(display_.get());
    // The window may go, or change its size, between this call and the capture; the other overload
    // then returns an empty capture if XGetImage fails.
    if (!XGetWindowAttributes(display_.get(), window, &attributes)) return {};
  }
  return capture(window, 0, 0, attributes.width, attributes.height);
}

Capture XScreen::capture(Window window, int left, int top, int width, int height) {
  Display* display = display_.get();
  VanishedWindowsIgnored ignored(display);
  if (width <= 0 || height <= 0) return {};
  // XGetImage fails if the rectangle reaches outside the window, and the result is then null.
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, window, left, top, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap));
  if (!image) return {};
  Capture capture{width, height, {}};
  capture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Pixels are stored row by row from the top, so (x, y) is at y * width + x.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(image.get(), x, y);
      capture.pixels.push_back({component(p, image->red_mask), component(p, image->green_mask),
                                component(p, image->blue_mask)});
    }
  }
  return capture;
}

void XScreen::focus(Window window) {
  Display* display = display_.get();
  VanishedWindowsIgnored ignored(display);  // a program may end while it is given the keys
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  // With None as the source window the pointer moves wherever it was before, here to the middle of
  // the window.
  XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

void XScreen::move(Window window, int x, int y) {
  VanishedWindowsIgnored ignored(display_.get());
  // This request has no reply and may wait in Xlib's buffer; the sync at the end of the guard
  // sends it.
  XMoveWindow(display_.get(), window, x, y);
}

std::pair<int, int> XScreen::mouseIn(Window window) {
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned buttons = 0;
  // The position is relative to the window's top left corner, so it is negative to the left of it
  // or above it.
  XQueryPointer(display_.get(), window, &root, &child, &rootX, &rootY, &x, &y, &buttons);
  return {x, y};
}

void XScreen::requestClose(Window window) {
  Display* display = display_.get();
  XEvent event{};
  // A close request is a client message of type WM_PROTOCOLS whose first long is the
  // WM_DELETE_WINDOW atom and whose second is a time. It destroys nothing itself: the program that
  // gets it decides what to do.
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  // On return the server has handled the request, so the caller can start waiting for its effect.
  XSync(display, False);
}

}  // namespace riverlink::e2e
