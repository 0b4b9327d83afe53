/*
 * Saves and restores a form's window bounds and maximised flag as five string values in an
 * IGeometryStore. RegistryGeometryStore supplies those values from one registry key. Loading
 * yields nothing unless all four bounds parse as whole integers and the size is positive.
 * FitOnScreens then keeps the result or pulls it onto the first screen.
 */
#include "platform/ui/model/window_geometry.h"

#include <algorithm>
#include <charconv>

#include "platform/sys/registry_store.h"

namespace lumora::ui {

IGeometryStore::~IGeometryStore() = default;

RegistryGeometryStore::RegistryGeometryStore(std::string keyPath, sys::RegistryBackend* backend)
    : keyPath_(std::move(keyPath)), backend_(backend) {}

// Opens a fresh RegistryStore on each call, on backend_ when one was given. A missing key or
// value, or a value that is not a string, reads as nothing.
std::optional<std::string> RegistryGeometryStore::Read(const std::string& key) {
  sys::RegistryStore store = backend_ ? sys::RegistryStore(*backend_) : sys::RegistryStore();
  if (!store.OpenKeyReadOnly(keyPath_) || !store.ValueExists(key)) return std::nullopt;
  try {
    return store.ReadString(key);
  } catch (const sys::ERegistryException&) {
    return std::nullopt;
  }
}

// When the key cannot be opened or created, nothing is written and no error is reported.
void RegistryGeometryStore::Write(const std::string& key, const std::string& value) {
  sys::RegistryStore store = backend_ ? sys::RegistryStore(*backend_) : sys::RegistryStore();
  if (store.OpenKey(keyPath_, true)) store.WriteString(key, value);
}

namespace {

// The whole text must be a number: "12px", " 12", "+12" and values outside int all give nothing.
std::optional<int> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Length of the overlap of two spans, never negative: a=100 with length 50 and b=120 with length
// 200 give min(150, 320) - max(100, 120) = 30.
int Overlap(int a, int aLength, int b, int bLength) {
  return std::max(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

}  // namespace

void SaveWindowGeometry(IGeometryStore& store, const std::string& form, const TWindowGeometry& g) {
  store.Write(form + " windowstate", g.Maximised ? "wsMaximized" : "wsNormal");
  store.Write(form + " width", std::to_string(g.Width));
  store.Write(form + " height", std::to_string(g.Height));
  store.Write(form + " left", std::to_string(g.Left));
  store.Write(form + " top", std::to_string(g.Top));
}

std::optional<TWindowGeometry> LoadWindowGeometry(IGeometryStore& store, const std::string& form) {
  const auto left = Number(store.Read(form + " left"));
  const auto top = Number(store.Read(form + " top"));
  const auto width = Number(store.Read(form + " width"));
  const auto height = Number(store.Read(form + " height"));
  // A missing or unreadable windowstate only means "not maximised"; a missing or non-positive
  // bound rejects the whole geometry.
  if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  TWindowGeometry g{*left, *top, *width, *height, store.Read(form + " windowstate") == "wsMaximized"};
  return g;
}

TWindowGeometry FitOnScreens(TWindowGeometry g, const std::vector<TScreenRect>& screens) {
  if (screens.empty()) return g;
  for (const TScreenRect& s : screens) {
    // Both directions must overlap the same screen, so a window split across two screens with
    // under 40 pixels on each counts as off-screen.
    if (Overlap(g.Left, g.Width, s.Left, s.Width) >= kMinVisiblePixels &&
        Overlap(g.Top, g.Height, s.Top, s.Height) >= kMinVisiblePixels)
      return g;
  }
  const TScreenRect& first = screens.front();
  // Only shrinks: a 1000x800 window moved to a 1280x1024 first screen keeps its size.
  g.Width = std::min(g.Width, first.Width);
  g.Height = std::min(g.Height, first.Height);
  g.Left = first.Left;
  g.Top = first.Top;
  return g;
}

}  // namespace lumora::ui
