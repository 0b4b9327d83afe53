// Mutated URL paths decoded and mapped under a small web root that holds a
// link leading out: whatever the path, a mapped target lies inside the
// root, and encoding a decoded path gives it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/mutation_fuzz.h"
#include "webserver/path_mapping.h"
#include "webserver/url_text.h"

namespace lumora::fuzz {

namespace url_path_fuzz {

namespace fs = std::filesystem;

// root/ with index.htm, Page.htm, tool.exe, sub/a.txt, .hidden, a link to
// a file beside the root and one to the folder above; removed at exit.
struct TFuzzRoot {
  TFuzzRoot() {
    char name[] = "/tmp/lumora-url-path-XXXXXX";
    base = ::mkdtemp(name);
    const fs::path root = base / "root";
    fs::create_directories(root / "sub");
    for (const char* file : {"index.htm", "Page.htm", "tool.exe", "sub/a.txt", ".hidden"}) {
      std::ofstream(root / file) << file;
    }
    std::ofstream(base / "secret.htm") << "secret";
    fs::create_symlink("../secret.htm", root / "out.htm");
    fs::create_symlink("..", root / "up");
    canonical = web::CanonicalRoot(root.string());
  }
  ~TFuzzRoot() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  fs::path base;
  std::string canonical;
};

const TFuzzRoot& Root() {
  static const TFuzzRoot root;
  return root;
}

}  // namespace url_path_fuzz

int UrlPath(const std::uint8_t* data, std::size_t size) {
  using namespace url_path_fuzz;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string path = web::UrlDecode(raw);
  EXPECT_EQ(web::UrlDecode(web::PercentEncodePath(path)), path);
  const web::TPathMapping mapping = web::MapUrlPath(Root().canonical, path, "index.htm");
  if (mapping.status == 0) {
    EXPECT_TRUE(web::LiesInsideRoot(Root().canonical, mapping.target)) << mapping.target;
  } else {
    EXPECT_TRUE(mapping.status == 400 || mapping.status == 403 || mapping.status == 404) << mapping.status;
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::web {
namespace url_path_fuzz {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(UrlPathFuzz, MappedPathsStayInsideTheRoot) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes("/../../etc/passwd"),       Bytes("/%2e%2e/%2e%2e/etc/passwd"), Bytes("/..%5c..%5cetc/passwd"),
      Bytes("/%252e%252e/etc/passwd"),  Bytes("//etc/passwd"),             Bytes("/a%00.htm"),
      Bytes("/up/secret.htm"),          Bytes("/out.htm"),                 Bytes("/PAGE.HTM/extra/part"),
      Bytes("/sub/a.txt"),              Bytes("/sub\\..\\..\\x"),           Bytes("/"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("url_path", seeds, lumora::fuzz::UrlPath);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace url_path_fuzz
}  // namespace lumora::web
