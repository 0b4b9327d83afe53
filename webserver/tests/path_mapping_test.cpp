// URL paths mapped under a web root: the walk, default files, lookup
// without regard to case, and a table of ways out of the root that must all
// end inside it or be refused.
#include "webserver/path_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"
#include "webserver/url_text.h"

namespace lumora::web {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// root/ with index.htm, page.htm, tool.exe, .hidden, Docs/Guide.htm,
// empty/, linkin -> docs folder, outside.htm -> a file beside the root,
// outdir -> the folder above the root.
class PathMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.path();
    root_ = base_ / "root";
    Write(root_ / "index.htm", "index");
    Write(root_ / "page.htm", "page");
    Write(root_ / "tool.exe", "tool");
    Write(root_ / ".hidden", "hidden");
    Write(root_ / "Docs" / "Guide.htm", "guide");
    Write(root_ / "Twin.htm", "twin");
    Write(root_ / "TWIN.htm", "TWIN");
    fs::create_directories(root_ / "empty");
    Write(base_ / "secret.htm", "SECRET");
    fs::create_symlink("../secret.htm", root_ / "outside.htm");
    fs::create_symlink("..", root_ / "outdir");
    fs::create_symlink("Docs", root_ / "linkin");
    canonical_ = CanonicalRoot(root_.string());
  }

  TPathMapping Map(const std::string& rawPath) { return MapUrlPath(canonical_, UrlDecode(rawPath), "index.htm"); }

  lumora::testing::TempDir dir_;
  fs::path base_, root_;
  std::string canonical_;
};

TEST_F(PathMapping, FindsFilesFoldersAndDefaultFiles) {
  struct Row {
    const char* path;
    int status;
    const char* target;  // relative to the root; "" for the root itself
    bool folder;
    const char* translated;  // "=" for the target's own path
  };
  const Row rows[] = {
      {"/", 0, "index.htm", false, "="},
      {"", 0, "index.htm", false, "="},
      {"/page.htm", 0, "page.htm", false, "="},
      {"/PAGE.HTM", 0, "page.htm", false, "="},
      {"/docs/guide.htm", 0, "Docs/Guide.htm", false, "="},
      {"/Docs", 0, "Docs", true, "=/"},
      {"/empty/", 0, "empty", true, "=/"},
      {"/tool.exe/extra/part", 0, "tool.exe", false, "/extra/part"},
      {"\\page.htm\\more", 0, "page.htm", false, "/more"},
      {"/linkin/Guide.htm", 0, "linkin/Guide.htm", false, "="},
      {"/missing/sub/file.htm", 404, "", false, ""},
      {"/Docs/missing.htm", 404, "", false, ""},
      // Of two names equal without case, the smaller in byte order.
      {"/twin.htm", 0, "TWIN.htm", false, "="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const TPathMapping m = Map(row.path);
    ASSERT_EQ(m.status, row.status);
    if (row.status != 0) continue;
    const std::string target = canonical_ + (*row.target ? "/" + std::string(row.target) : "");
    EXPECT_EQ(m.target, target);
    EXPECT_EQ(m.isFolder, row.folder);
    const std::string translated = row.translated;
    EXPECT_EQ(m.translatedPath, translated[0] == '=' ? target + translated.substr(1) : translated);
  }
}

TEST_F(PathMapping, NoPathLeavesTheRoot) {
  struct Row {
    std::string path;
    int status;
  };
  const Row rows[] = {
      {"/../../etc/passwd", 403},
      {"/%2e%2e/%2e%2e/etc/passwd", 403},
      {"/..%5c..%5cetc/passwd", 403},
      {"/%252e%252e/etc/passwd", 404},  // decoded once: a name "%2e%2e"
      {"//etc/passwd", 404},
      {"/Docs/../../secret.htm", 403},
      {"/a%00.htm", 400},
      {"/outside.htm", 403},
      {"/outdir/secret.htm", 403},
      {"/outdir", 403},
      {"/.hidden", 403},
      {"/Docs/.", 403},
      {"/" + canonical_.substr(1) + "/page.htm", 404},  // a path that holds the root is not special
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Map(row.path).status, row.status);
  }
}

TEST_F(PathMapping, RootWithoutDefaultFileIsAFolderAndAMissingRootMapsNothing) {
  fs::remove(root_ / "index.htm");
  const TPathMapping m = Map("/");
  EXPECT_EQ(m.status, 0);
  EXPECT_TRUE(m.isFolder);
  EXPECT_EQ(m.target, canonical_);
  EXPECT_EQ(MapUrlPath(CanonicalRoot((base_ / "nothing").string()), "/x", "index.htm").status, 404);
}

TEST_F(PathMapping, DefaultFileLinkedOutOfTheRootIsRefused) {
  fs::create_directories(root_ / "trap");
  fs::create_symlink("../../secret.htm", root_ / "trap" / "index.htm");
  EXPECT_EQ(Map("/trap/").status, 403);
}

}  // namespace
}  // namespace lumora::web
