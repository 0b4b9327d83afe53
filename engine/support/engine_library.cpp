#include "engine/support/engine_library.h"

#include <atomic>

#include "engine/support/engine_error.h"
#include "engine/support/expression_pool.h"
#include "engine/support/file_list.h"
#include "engine/support/language_char_maps.h"
#include "engine/support/records_bitmap.h"

namespace molvex {

namespace {

std::atomic<int> gUnitLoads{0};
TLibraryBuildHook gBuildHook = nullptr;

// Builds one library object after the hook had its say.
void Build(TLibraryObject object, void (*build)()) {
  if (gBuildHook != nullptr) gBuildHook(object);
  build();
}

void FreeObject(TLibraryObject object) {
  switch (object) {
    case TLibraryObject::FileList:
      FreeFileList();
      break;
    case TLibraryObject::CharMaps:
      FinalizeLanguageCharMaps();
      break;
    case TLibraryObject::BitmapPool:
      FinalizeRecordsBitmapPool();
      break;
    case TLibraryObject::NodePool:
      FinalizeExpressionNodePool();
      break;
  }
}

// The unit start-up of the library's own load into the process.
struct TLibraryUnit {
  TLibraryUnit() { EngineUnitStartup(); }
  ~TLibraryUnit() { EngineUnitShutdown(); }
};
const TLibraryUnit gLibraryUnit;

}  // namespace

void EngineUnitStartup() {
  if (gUnitLoads.fetch_add(1) != 0) return;
  // Taking the error lock once builds it, before any thread can race to.
  EnterLastErrorLock();
  ClearLastError();
  LeaveLastErrorLock();
}

void EngineUnitShutdown() {
  int loads = gUnitLoads.load();
  // An unmatched shut-down changes nothing.
  while (loads > 0 && !gUnitLoads.compare_exchange_weak(loads, loads - 1)) {
  }
  if (loads != 1) return;
  // The error lock lives as long as the process: a static object that goes
  // after this one may still raise through it.
  ClearLastError();
}

int EngineUnitLoadCount() { return gUnitLoads.load(); }

void SetLibraryBuildHook(TLibraryBuildHook hook) { gBuildHook = hook; }

void InitializeLibrary() {
  // CaseMapThroughCopy (collation.h) is a constant here: case mapping never
  // changes a length on this platform, so there is nothing to decide.
  struct TStep {
    TLibraryObject Object;
    void (*Make)();
  };
  static constexpr TStep kSteps[] = {
      {TLibraryObject::NodePool, InitializeExpressionNodePool},
      {TLibraryObject::BitmapPool, InitializeRecordsBitmapPool},
      {TLibraryObject::CharMaps, InitializeLanguageCharMaps},
      {TLibraryObject::FileList, [] { FileList(); }},
  };
  std::size_t built = 0;
  try {
    for (const TStep& step : kSteps) {
      Build(step.Object, step.Make);
      ++built;
    }
  } catch (...) {
    // Give back what was built, so that a failed start leaves nothing behind.
    while (built > 0) FreeObject(kSteps[--built].Object);
    throw;
  }
}

void FinalizeLibrary() {
  FreeObject(TLibraryObject::FileList);
  FreeObject(TLibraryObject::CharMaps);
  FreeObject(TLibraryObject::BitmapPool);
  FreeObject(TLibraryObject::NodePool);
}

}  // namespace molvex
