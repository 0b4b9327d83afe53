// Another reader of RTF on a paragraph of marked citations: pandoc leaves
// the hidden raw citations out, as a word processor does. Skipped when
// pandoc is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/citation/temp_citations/citation_markers.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

TEST(MarkerConformance, PandocShowsNoHiddenRawCitation) {
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "pandoc is not installed";
  const CitationSymbols symbols{"[", "]", "#"};
  lumora::testing::TempDir dir;
  const std::string path = dir.file("marked.rtf");
  {
    std::ofstream out(path, std::ios::binary);
    out << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard See "
        << WriteRtfMarkedCitation("{(}{Smith, 2000}{)}", "", "[Smith 2000 #12]", symbols) << " and "
        << WriteRtfMarkedCitation("{[}{1}{]}", "", "[G\xC3\xB6" "del 1931 #4 / Doe #5]", symbols) << ".\\par}";
  }
  std::string text;
  FILE* pipe = popen(("pandoc -f rtf -t plain '" + path + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_NE(text.find("(Smith, 2000)"), std::string::npos) << text;
  EXPECT_EQ(text.find("cit_af"), std::string::npos) << text;
  EXPECT_EQ(text.find("ref_bf("), std::string::npos) << text;
}

}  // namespace
}  // namespace lumora::citation
