// Disk files: one descriptor per file, read-only files, names, temporary
// files. Behaviour shared with the in-memory store is in
// file_handler_test.cpp.
#include "engine/support/physical_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/support/file_handler.h"
#include "engine/support/file_list.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/tests/file_test_fixture.h"

namespace molvex {
namespace {

using filetest::CodeOf;
using filetest::ReadDiskBytes;
using filetest::WriteDiskBytes;

// The fixture adds no members of its own; it joins filetest::FileTestBase to ::testing::Test so
// each TEST_F body below can use that base's helpers with a fresh instance per test.
class PhysicalFileTest : public filetest::FileTestBase, public ::testing::Test {};

// Descriptors of this process open on path.
int DescriptorsOn(const std::string& path) {
  // canonical resolves relative parts and links so the path compares equal to the absolute targets
  // the kernel reports under /proc/self/fd; it throws if path does not exist, so callers pass a
  // file that exists.
  const std::filesystem::path target = std::filesystem::canonical(path);
  int count = 0;
  // On Linux, /proc/self/fd holds one symbolic link per open descriptor of this process, each
  // pointing at the file it is open on.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The error_code overload makes a descriptor that closes between listing and reading yield an
    // empty path, which never matches, instead of throwing.
    if (std::filesystem::read_symlink(entry.path(), ec) == target) ++count;
  }
  return count;
}

// Both handlers are opened on the same name; each gets its own Handle, but they must share one
// File object, one OS descriptor and one FileList entry.
TEST_F(PhysicalFileTest, TwoSharedOpensShareOneDescriptor) {
  WriteDiskBytes(Path("refs.DAT"), "0123456789");
  auto first = Handler("refs.DAT", false);
  auto second = Handler("refs.DAT", false);
  first->OpenFile();
  second->OpenFile();
  EXPECT_NE(first->Handle, second->Handle);
  EXPECT_EQ(first->File, second->File);
  EXPECT_EQ(DescriptorsOn(Path("refs.DAT")), 1);
  EXPECT_EQ(FileList().Count(false), 1u);

  first->CloseFile();
  EXPECT_EQ(Content(*second), "0123456789");
  // While second still holds the file, a handler built with a third argument of true is refused
  // with MOLVEX_OSEACCES instead of opening it.
  EXPECT_EQ(CodeOf([&] { Handler("refs.DAT", false, true)->OpenFile(); }), MOLVEX_OSEACCES);

  second->CloseFile();
  EXPECT_EQ(DescriptorsOn(Path("refs.DAT")), 0);
  EXPECT_EQ(FileList().Count(false), 0u) << "the last close frees the disk file's object";
}

// Mode 0444 clears every write bit, so OpenFile must fall back to a read-only open rather than
// fail.
TEST_F(PhysicalFileTest, FileWithoutWriteBitsOpensReadOnly) {
  WriteDiskBytes(Path("locked.DAT"), "abc");
  ::chmod(Path("locked.DAT").c_str(), 0444);
  auto h = Handler("locked.DAT", false);
  h->OpenFile();  // also as root, whom the mode does not stop
  EXPECT_TRUE(h->ReadOnly);
  EXPECT_TRUE(h->ReadOnlyFile);
  EXPECT_EQ(Content(*h), "abc");
  h->Seek(0, 0);
  // The write goes through a read-only descriptor and is reported as MOLVEX_WRITEERR, not as an OS
  // access code.
  EXPECT_EQ(CodeOf([&] { h->WriteBuffer("x", 1); }), MOLVEX_WRITEERR);
  // Offset 10 lies past the 3-byte end of the file.
  EXPECT_TRUE(h->LockRegion(true, 10, 1)) << "a shared lock through a read-only descriptor";
  h->CloseFile();

  EXPECT_EQ(ReadDiskBytes(Path("locked.DAT")), "abc");
  // The read-only attribute protects the file from deletion and re-creation.
  EXPECT_EQ(CodeOf([&] { h->DeleteFile(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(CodeOf([&] { h->CreateFile(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ReadDiskBytes(Path("locked.DAT")), "abc");
  // A rename is allowed, as on Windows.
  h->RenameFile(Path("moved.DAT"));
  EXPECT_EQ(ReadDiskBytes(Path("moved.DAT")), "abc");
}

TEST_F(PhysicalFileTest, NamesThatAreNotTableFiles) {
  std::filesystem::create_directory(Path("folder.DAT"));
  // A directory with a table-file name counts as absent: the open reports MOLVEX_OSENOENT and
  // FileExists is false.
  EXPECT_EQ(CodeOf([&] { Handler("folder.DAT", false)->OpenFile(); }), MOLVEX_OSENOENT);
  EXPECT_FALSE(Handler("folder.DAT", false)->FileExists());

  ::mkfifo(Path("pipe.DAT").c_str(), 0600);
  // A FIFO exists under the name but is refused with the access code, not reported as missing.
  EXPECT_EQ(CodeOf([&] { Handler("pipe.DAT", false)->OpenFile(); }), MOLVEX_OSEACCES);

  TFileHandler tooLong;
  // 300 characters in one name exceeds the 255-byte name limit of common Linux file systems;
  // create and open map that failure to different codes.
  tooLong.FileName = Path(std::string(300, 'n'));
  EXPECT_EQ(CodeOf([&] { tooLong.CreateFile(); }), MOLVEX_OSUNKNOWN);
  EXPECT_EQ(CodeOf([&] { tooLong.OpenFile(); }), MOLVEX_OSENOENT);

  TFileHandler missingDir;
  missingDir.FileName = Path("no/such.DAT");
  // try/catch instead of CodeOf, so the test can check the table name and raw errno that the error
  // carries as well as its code.
  try {
    missingDir.CreateFile();
    ADD_FAILURE() << "created in a missing directory";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_OSENOENT);
    EXPECT_EQ(e.TableName(), Path("no/such.DAT"));
    EXPECT_EQ(e.OSErrorCode(), ENOENT);
  }
}

TEST_F(PhysicalFileTest, NameIsFoundWithoutRegardToCase) {
  WriteDiskBytes(Path("refs.DAT"), "stored");
  // The name is given in a different case from the file on disk; lookup must still find it.
  auto h = Handler("REFS.dat", false);
  EXPECT_TRUE(h->FileExists());
  h->OpenFile();
  EXPECT_EQ(Content(*h), "stored");
  h->CloseFile();

  // A create over a name that differs only in case empties that file rather
  // than making a second one.
  h->CreateFile();
  h->WriteBuffer("new", 3);
  h->CloseFile();
  EXPECT_EQ(ReadDiskBytes(Path("refs.DAT")), "new");
  EXPECT_FALSE(std::filesystem::exists(Path("REFS.dat")));

  // A brand-new file keeps the name as given.
  Handler("Notes.BLB", false)->CreateFile();
  EXPECT_TRUE(std::filesystem::exists(Path("Notes.BLB")));
}

TEST_F(PhysicalFileTest, CreateEmptiesAnExistingFile) {
  WriteDiskBytes(Path("full.DAT"), std::string(5000, 'f'));
  auto h = Handler("full.DAT", false);
  // CreateFile over the 5000-byte file leaves it at size 0 and open through this one handler only.
  h->CreateFile();
  EXPECT_EQ(h->GetFileSize(), 0);
  EXPECT_TRUE(h->File->OpenHandleCount() == 1);
  EXPECT_EQ(CodeOf([&] { Handler("full.DAT", false)->OpenFile(); }), MOLVEX_OSEACCES)
      << "a created file stays exclusive until closed";
}

TEST_F(PhysicalFileTest, TemporaryFiles) {
  // Created, closed, and opened again as temporary: deleted at the last close.
  auto h = Handler("run1.TMP", false);
  // Temporary is set before CreateFile.
  h->Temporary = true;
  h->CreateFile();
  h->WriteBuffer("run", 3);
  h->CloseFile();
  struct stat st {};
  // The first close did not delete the file, so stat can still check that its mode is owner read
  // and write only.
  ASSERT_EQ(::stat(Path("run1.TMP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  h->OpenFile();
  EXPECT_EQ(Content(*h), "run");
  h->CloseFile();
  // Only the close after reopening the file as temporary removes it.
  EXPECT_FALSE(std::filesystem::exists(Path("run1.TMP")));

  // A link planted at the name is never written through.
  WriteDiskBytes(Path("victim"), "precious");
  std::filesystem::create_symlink(Path("victim"), Path("run2.TMP"));
  auto planted = Handler("run2.TMP", false);
  planted->Temporary = true;
  // CreateFile must refuse the name rather than follow the link, so victim keeps its bytes and the
  // link itself stays in place.
  EXPECT_EQ(CodeOf([&] { planted->CreateFile(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ReadDiskBytes(Path("victim")), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("run2.TMP")));

  // A stale file of the name is replaced.
  WriteDiskBytes(Path("run3.TMP"), "stale");
  auto stale = Handler("run3.TMP", false);
  stale->Temporary = true;
  // A regular file already at the name does not block the create; it is emptied to size 0.
  stale->CreateFile();
  EXPECT_EQ(stale->GetFileSize(), 0);
}

TEST_F(PhysicalFileTest, FreeingTheListClosesEverything) {
  WriteDiskBytes(Path("a.DAT"), "a");
  TAbstractFile* file = nullptr;
  bool readOnly = false, readOnlyFile = false;
  // The list is opened directly, with no handler; a positive result is success, and file and both
  // read-only flags come back through the reference arguments.
  ASSERT_GT(FileList().OpenFile(Path("a.DAT"), false, false, false, file, readOnly, readOnlyFile), 0);
  ASSERT_EQ(DescriptorsOn(Path("a.DAT")), 1);
  // No close was called, yet freeing the list releases the descriptor and leaves the content as
  // written.
  FreeFileList();
  EXPECT_EQ(DescriptorsOn(Path("a.DAT")), 0);
  EXPECT_EQ(ReadDiskBytes(Path("a.DAT")), "a");
}

}  // namespace
}  // namespace molvex
