// Other readers of RTF on the formatter's golden outputs: pandoc shows every
// formatted citation and the bibliography and none of the hidden markers,
// and the RTF core reads each output without a warning and sees the same
// text as pandoc. Skipped when pandoc is not installed.
//
// pandoc 2.17 (Debian 12) drops the character after the fallback of
// "\u252?ller" ("Müler"), though "?" only ends the control word; it reads
// the same text written "\u252 ?ller" right. pandoc is given that
// equivalent spelling, the RTF core the output as it stands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

const std::string kGolden = std::string(LUMORA_CITATION_FIXTURES) + "/manuscripts/golden/";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Collapsed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// "\uN?" written "\uN ?": the blank ends the control word.
std::string BlankAfterUnicodeWords(const std::string& rtf) {
  std::string out;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    out += rtf[i];
    if (rtf[i] == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '\\') {
      out += rtf[++i];
      continue;
    }
    if (rtf[i] != '\\' || i + 2 >= rtf.size() || rtf[i + 1] != 'u') continue;
    std::size_t j = i + 2;
    if (j < rtf.size() && rtf[j] == '-') ++j;
    const std::size_t digits = j;
    while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j]))) ++j;
    if (j == digits || j >= rtf.size() || rtf[j] == ' ') continue;
    out += rtf.substr(i + 1, j - i - 1) + " ";
    i = j - 1;
  }
  return out;
}

std::string Pandoc(const std::string& path) {
  std::string text;
  FILE* pipe = popen(("pandoc -f rtf -t plain --wrap=none '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return text;
}

// The visible texts of the formatted citations: what stands between
// "{\v cit_bf}" and "{\v cit_af ", braces and control words left out.
std::vector<std::string> FormattedCitations(const std::string& rtf) {
  std::vector<std::string> found;
  const std::string open = "{\\v cit_bf}";
  for (std::size_t at = rtf.find(open); at != std::string::npos; at = rtf.find(open, at + 1)) {
    const std::size_t end = rtf.find("{\\v cit_af ", at);
    std::string visible;
    for (std::size_t i = at + open.size(); i < end; ++i) {
      if (rtf[i] == '{' || rtf[i] == '}') continue;
      if (rtf[i] == '\\') {
        ++i;
        while (i < end && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
        while (i < end && (std::isdigit(static_cast<unsigned char>(rtf[i])) || rtf[i] == '-')) ++i;
        if (i < end && rtf[i] != ' ') --i;
        continue;
      }
      visible += rtf[i];
    }
    found.push_back(visible);
  }
  return found;
}

TEST(ManuscriptConformance, PandocAndTheRtfCoreReadTheGoldenOutputsAlike) {
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "pandoc is not installed";
  for (const std::string name : {"article.author_date.rtf", "article.numbered.rtf", "article.numbered_sorted.rtf",
                                 "letter.author_date.rtf"}) {
    SCOPED_TRACE(name);
    const std::string rtf = ReadAll(kGolden + name);
    ASSERT_FALSE(rtf.empty());
    lumora::testing::TempDir dir;
    const std::string forPandoc = dir.file(name);
    std::ofstream(forPandoc, std::ios::binary) << BlankAfterUnicodeWords(rtf);
    const std::string pandoc = Pandoc(forPandoc);
    const std::vector<std::string> citations = FormattedCitations(rtf);
    EXPECT_FALSE(citations.empty());
    for (const std::string& citation : citations) {
      EXPECT_NE(pandoc.find(citation), std::string::npos) << citation << "\n" << pandoc;
    }
    EXPECT_NE(pandoc.find("References:"), std::string::npos) << pandoc;
    for (const char* hidden : {"cit_bf", "cit_af", "ref_bf(", "ref_num", "ref_start", "ref_end"}) {
      EXPECT_EQ(pandoc.find(hidden), std::string::npos) << hidden;
    }
    const rtf::Document doc = rtf::RtfReader().Read(rtf);
    for (const rtf::Warning& warning : doc.warnings) ADD_FAILURE() << warning.message << " at " << warning.offset;
    EXPECT_EQ(Collapsed(rtf::PlainText(doc)), Collapsed(pandoc));
  }
}

}  // namespace
}  // namespace lumora::citation

namespace lumora::citation {
namespace {

// libxml2's HTML parser finds nothing wrong in the HTML golden outputs that
// it does not find in their manuscript.
TEST(ManuscriptConformance, XmllintReportsNoErrorInTheHtmlGoldenOutputs) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::string folder = std::string(LUMORA_CITATION_FIXTURES) + "/manuscripts/";
  const auto report = [](const std::string& path) {
    std::string text;
    FILE* pipe = popen(("xmllint --html --noout '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
  };
  ASSERT_EQ(report(folder + "article.html"), "");
  for (const std::string name : {"article.author_date.html", "article.numbered_sorted.html"}) {
    EXPECT_EQ(report(folder + "golden/" + name), "") << name;
  }
}

}  // namespace
}  // namespace lumora::citation
