#pragma once
// Window geometry as the programs keep it: the bounds of the normal
// (restored) state and whether the window was maximised, under the keys
// "<form> left", "<form> top", "<form> width", "<form> height" and
// "<form> windowstate" ("wsMaximized" or "wsNormal") of a store (the
// settings table or a registry key). Bounds are logical pixels at 96 DPI.
// A restored window that would show on no screen is moved onto the first.

#include <optional>
#include <string>
#include <vector>

namespace lumora::sys {
class RegistryBackend;
}

namespace lumora::ui {

struct TWindowGeometry {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maximised = false;
  bool operator==(const TWindowGeometry&) const = default;
};

struct TScreenRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

class IGeometryStore {
 public:
  virtual ~IGeometryStore();
  virtual std::optional<std::string> Read(const std::string& key) = 0;
  virtual void Write(const std::string& key, const std::string& value) = 0;
};

// The values of one registry key (current user) as a store.
class RegistryGeometryStore : public IGeometryStore {
 public:
  RegistryGeometryStore(std::string keyPath, sys::RegistryBackend* backend = nullptr);
  std::optional<std::string> Read(const std::string& key) override;
  void Write(const std::string& key, const std::string& value) override;

 private:
  std::string keyPath_;
  sys::RegistryBackend* backend_;
};

void SaveWindowGeometry(IGeometryStore& store, const std::string& form, const TWindowGeometry& geometry);
// The stored geometry; nothing when a bound is missing or not a number.
std::optional<TWindowGeometry> LoadWindowGeometry(IGeometryStore& store, const std::string& form);

// Smallest part of a window, in pixels each way, that must lie on a screen
// for it to count as visible.
inline constexpr int kMinVisiblePixels = 40;
// geometry kept when at least kMinVisiblePixels of it each way lie on one
// of screens; else moved to the first screen's corner and made no larger
// than it. Unchanged when there is no screen.
TWindowGeometry FitOnScreens(TWindowGeometry geometry, const std::vector<TScreenRect>& screens);

}  // namespace lumora::ui
