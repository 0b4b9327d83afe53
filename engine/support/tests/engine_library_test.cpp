#include "engine/support/engine_library.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/support/file_list.h"
#include "engine/support/language_char_maps.h"
#include "engine/support/records_bitmap.h"
#include "engine/support/shared_file.h"

namespace molvex {
namespace {

TEST(EngineUnit, OnlyTheFirstStartupAndTheLastShutdownAct) {
  // The library's own static object has run one start-up already.
  const int loaded = EngineUnitLoadCount();
  ASSERT_GE(loaded, 1);
  EngineUnitStartup();
  EngineUnitStartup();
  EXPECT_EQ(EngineUnitLoadCount(), loaded + 2);
  EngineUnitShutdown();
  EngineUnitShutdown();
  EXPECT_EQ(EngineUnitLoadCount(), loaded);
}

// Leaves one trace in each library object that FinalizeLibrary would wipe:
// an idle bitmap, a built character map and an in-memory file.
void LeaveTraces() {
  TRecordsBitmapPtr bitmap = NewRecordsBitmap();
  ReleaseRecordsBitmap(bitmap);
  TCharMap map{};
  GetLanguageCharMap(0, 0, map);
  TAbstractFile* file = nullptr;
  std::int32_t id = FileList().CreateFile("trace.DAT", true, false, file);
  ASSERT_GT(id, 0);
  ASSERT_EQ(FileList().CloseFile(file, true, id), 0);
}

bool BitmapPoolKept() { return RecordsBitmapStack().IdleCount() > 0; }
bool CharMapsKept() { return LanguageCharMaps().Count() > 0; }
bool FileListKept() { return FileList().FileExists("trace.DAT", true); }

TEST(EngineLibrary, FinalizeFreesEveryObjectAndInitializeBuildsThemAgain) {
  InitializeLibrary();
  LeaveTraces();
  FinalizeLibrary();
  InitializeLibrary();
  EXPECT_FALSE(BitmapPoolKept());
  EXPECT_FALSE(CharMapsKept());
  EXPECT_FALSE(FileListKept());
  FinalizeLibrary();
}

TLibraryObject gFailAt;

void FailAtChosenObject(TLibraryObject object) {
  if (object == gFailAt) throw std::bad_alloc();
}

// A start-up failing part-way gives back exactly the objects built before
// the failing one.
TEST(EngineLibrary, AFailedStartupFreesWhatItBuilt) {
  struct Case {
    TLibraryObject FailAt;
    bool BitmapsFreed, CharMapsFreed, FilesFreed;
  };
  const Case cases[] = {
      {TLibraryObject::NodePool, false, false, false},
      {TLibraryObject::BitmapPool, false, false, false},
      {TLibraryObject::CharMaps, true, false, false},
      {TLibraryObject::FileList, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.FailAt));
    LeaveTraces();
    gFailAt = c.FailAt;
    SetLibraryBuildHook(FailAtChosenObject);
    EXPECT_THROW(InitializeLibrary(), std::bad_alloc);
    SetLibraryBuildHook(nullptr);
    EXPECT_EQ(BitmapPoolKept(), !c.BitmapsFreed);
    EXPECT_EQ(CharMapsKept(), !c.CharMapsFreed);
    EXPECT_EQ(FileListKept(), !c.FilesFreed);
    FinalizeLibrary();
  }
}

}  // namespace
}  // namespace molvex
