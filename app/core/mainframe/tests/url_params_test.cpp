/*
 * Table-driven checks of the URL-aware argument reader and of the database-extension test.
 */
#include "app/core/mainframe/url_params.h"

#include <gtest/gtest.h>

namespace lumora::core {
namespace {

// Params holds arguments 1 to Count and then one entry past them, which must be empty.
struct UrlCase {
  const char* Name;
  std::vector<std::string> Args;
  int Count;
  std::vector<std::string> Params;  // 1 .. Count, then one past it (empty)
};

TEST(UrlParams, ReadsPlainArgumentsAndTakesAnAddressApart) {
  const UrlCase cases[] = {
      {"no arguments", {}, 0, {""}},
      {"plain arguments", {"a.lsl", "x.ris"}, 2, {"a.lsl", "x.ris", ""}},
      {"address, trailing slash", {"lumora://refid=1/"}, 1, {"refid=1", ""}},
      {"scheme letters not compared", {"LUMORA://refid=7"}, 1, {"refid=7", ""}},
      {"any six-letter scheme counts", {"abcdef://a&b"}, 2, {"a", "b", ""}},
      {"two & and nothing after", {"lumora://a&b&"}, 3, {"a", "b", "", ""}},
      {"empty rest", {"lumora://"}, 0, {""}},
      {"only a slash", {"lumora:///"}, 0, {""}},
      {"blanks trimmed after the test", {"lumora://refsql=x y  "}, 1, {"refsql=x y", ""}},
      {"later arguments ignored", {"lumora://a", "b.lsl"}, 1, {"a", ""}},
      {"another scheme is a plain argument", {"http://h/p", "q"}, 2, {"http://h/p", "q", ""}},
      {"a leading blank is no address", {" lumora://a"}, 1, {" lumora://a", ""}},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UrlParamCount(c.Args), c.Count);
    // Arguments are numbered from 1; index 0 must always give an empty text.
    for (std::size_t i = 0; i < c.Params.size(); ++i) EXPECT_EQ(UrlParamStr(c.Args, static_cast<int>(i) + 1), c.Params[i]);
    EXPECT_EQ(UrlParamStr(c.Args, 0), "");
  }
}

// Only the text after the last dot counts, and only when no slash follows that dot.
TEST(UrlParams, DatabaseArgumentsByExtensionWithoutRegardToCase) {
  EXPECT_TRUE(IsDatabaseArgument("/d/my.lsl"));
  EXPECT_TRUE(IsDatabaseArgument("C:\\d\\REMOTE.LSR"));
  EXPECT_TRUE(IsDatabaseArgument("a.b.Lsl"));
  EXPECT_FALSE(IsDatabaseArgument("x.lsl.bak"));
  EXPECT_FALSE(IsDatabaseArgument("dir.lsl/file"));
  EXPECT_FALSE(IsDatabaseArgument("lsl"));
  EXPECT_FALSE(IsDatabaseArgument("x.ris"));
  EXPECT_FALSE(IsDatabaseArgument("lumora://refid=1"));
}

}  // namespace
}  // namespace lumora::core
