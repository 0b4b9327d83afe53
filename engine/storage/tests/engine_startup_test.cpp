#include "engine/storage/engine_startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <new>
#include <optional>
#include <string>

#include "engine/storage/data_session.h"
#include "engine/support/engine_error.h"
#include "engine/support/engine_library.h"
#include "engine/support/file_list.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

// Every test leaves the engine shut down.
struct EngineStartup : ::testing::Test {
  void TearDown() override {
    SetLibraryBuildHook(nullptr);
    FinalizeEngine();
  }
};

TEST_F(EngineStartup, StartsOnceAndStopsOnce) {
  EXPECT_FALSE(EngineInitialized());
  EXPECT_EQ(RaisedCode([] { DefaultEngineSession(); }), MOLVEX_NOTINITIALIZED);
  InitializeEngine();
  TDataSession* session = DefaultEngineSession();
  ASSERT_NE(session, nullptr);
  InitializeEngine();
  EXPECT_EQ(DefaultEngineSession(), session);
  FinalizeEngine();
  FinalizeEngine();
  EXPECT_FALSE(EngineInitialized());
  EXPECT_EQ(RaisedCode([] { DefaultEngineSession(); }), MOLVEX_NOTINITIALIZED);
  // Again from the start, with fresh objects.
  InitializeEngine();
  EXPECT_TRUE(EngineInitialized());
  EXPECT_NE(DefaultEngineSession(), nullptr);
}

TEST_F(EngineStartup, ShutdownFreesTheFilesStillListed) {
  InitializeEngine();
  TAbstractFile* file = nullptr;
  std::int32_t id = FileList().CreateFile("startup.DAT", true, false, file);
  ASSERT_GT(id, 0);
  ASSERT_EQ(FileList().CloseFile(file, true, id), 0);
  FinalizeEngine();
  InitializeEngine();
  EXPECT_FALSE(FileList().FileExists("startup.DAT", true));
}

TEST_F(EngineStartup, ComponentSessionsComeAndGoBesideTheDefault) {
  InitializeEngine();
  TDataSession* engineSession = DefaultEngineSession();
  TDataSession* own = nullptr;
  CreateEngineSession(own, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->HostSession());
  SetDefaultEngineSession(own);
  EXPECT_EQ(DefaultEngineSession(), own);
  // Deactivation: its own session the default, freed, the default back.
  FreeEngineSession(own);
  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(DefaultEngineSession(), nullptr);  // forgotten, never dangling
  SetDefaultEngineSession(engineSession);
  FreeEngineSession(own);  // nil: nothing

  TDataSession* host = nullptr;
  CreateEngineSession(host, 1);
  EXPECT_TRUE(host->HostSession());
  FreeEngineSession(host);
}

TEST_F(EngineStartup, ShutdownFreesTheEnginesSessionEvenWhenAnotherIsTheDefault) {
  // A caller that forgets to make the engine's session the default again:
  // the engine frees its own session (no leak) and not the other one (no
  // double free when its owner frees it).
  InitializeEngine();
  TDataSession* own = nullptr;
  CreateEngineSession(own, 0);
  SetDefaultEngineSession(own);
  FinalizeEngine();
  own->AddPassword("still usable");
  EXPECT_TRUE(own->HasPassword("still usable"));
  FreeEngineSession(own);
}

TLibraryObject gFailAt;
void FailAtChosenObject(TLibraryObject object) {
  if (object == gFailAt) throw std::bad_alloc();
}

TEST_F(EngineStartup, AFailedLibraryStepLeavesTheEngineNotInitialised) {
  for (TLibraryObject object : {TLibraryObject::NodePool, TLibraryObject::BitmapPool, TLibraryObject::CharMaps,
                                TLibraryObject::FileList}) {
    gFailAt = object;
    SetLibraryBuildHook(FailAtChosenObject);
    EXPECT_THROW(InitializeEngine(), std::bad_alloc);
    EXPECT_FALSE(EngineInitialized());
    EXPECT_EQ(RaisedCode([] { DefaultEngineSession(); }), MOLVEX_NOTINITIALIZED);
  }
  SetLibraryBuildHook(nullptr);
  InitializeEngine();
  EXPECT_TRUE(EngineInitialized());
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(EngineStartup, AnUnsafePrivateDirectoryStopsTheStartCleanly) {
  // A file where the per-user directory should be: the default session
  // cannot be made, and the library objects built before it go again.
  lumora::testing::TempDir runtime;
  std::ofstream(runtime.file("lumora")) << "not a directory";
  {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(RaisedCode([] { InitializeEngine(); }), MOLVEX_OSEACCES);
    EXPECT_FALSE(EngineInitialized());
  }
  InitializeEngine();
  EXPECT_TRUE(EngineInitialized());
}

}  // namespace
}  // namespace molvex
