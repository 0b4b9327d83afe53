// Our formatted output read back by another program: the "BibTeX for HTML"
// bibliography of the corpus by pandoc's BibTeX reader, and every default
// style's RTF manuscript by pandoc's RTF reader. Skipped without pandoc, a
// failure when CI is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/citation/conformance/comparison.h"
#include "app/citation/conformance/corpus_formatter.h"
#include "app/citation/conformance/csl_json.h"
#include "app/citation/conformance/normalise.h"
#include "app/citation/conformance/peer_process.h"
#include "app/citation/conformance/rtf_for_pandoc.h"
#include "app/citation/fixture.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "testing/temp_dir.h"

namespace lumora::citation::conformance {
namespace {

using nlohmann::json;

const std::string kDir = LUMORA_CONFORMANCE_DIR;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

#define REQUIRE_PANDOC()                                        \
  do {                                                          \
    if (FindProgram("pandoc").empty()) {                        \
      if (InCi()) FAIL() << "pandoc is not installed";          \
      GTEST_SKIP() << "pandoc is not installed";                \
    }                                                           \
  } while (false)

std::string Pandoc(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {"pandoc"};
  argv.insert(argv.end(), args.begin(), args.end());
  const int code = RunProgram(argv, dir + "/pandoc.out", dir + "/pandoc.err");
  EXPECT_EQ(code, 0) << ReadAll(dir + "/pandoc.err");
  return ReadAll(dir + "/pandoc.out");
}

// One cluster per reference, in Ref_ID order.
std::vector<std::string> EveryReference(const Fixture& fixture, const CorpusFormatter& formatter) {
  std::vector<std::string> citations;
  for (const ReferenceRecord& r : fixture.references) citations.push_back(formatter.TemporaryCitation({{r.refId, {}}}));
  return citations;
}

// A compared value: names as "family|given", texts as they stand, years as
// their number, pages with "-" for any dash and an equal start and end as
// one page (the style writes page 125-125 as "125").
//
// A body's name ("World Health Organization,") is compared by its words:
// BibTeX marks a body only by braces around the name, which the style's
// name formats do not write, so pandoc reads it as given names and a family
// name. literals: the literal names of the expected side, matched that way.
std::string Compared(const json& item, const std::string& key, const std::vector<std::string>& literals = {}) {
  if (!item.contains(key)) return {};
  const json& v = item.at(key);
  if (key == "author" || key == "editor") {
    std::string out;
    for (const json& name : v) {
      const std::string family = name.value("family", "");
      const std::string given = name.value("given", "");
      const std::string words = given.empty() ? family : given + " " + family;
      const bool literal = name.contains("literal") ||
                           std::find(literals.begin(), literals.end(), words) != literals.end();
      out += (literal ? "literal|" + (name.contains("literal") ? name.value("literal", "") : words)
                      : family + "|" + given) + "; ";
    }
    return out;
  }
  if (key == "issued") return v.at("date-parts").at(0).at(0).dump();
  std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  if (key != "page") return text;
  text = Normalise(text);
  const std::size_t dash = text.find('-');
  if (dash != std::string::npos && text.substr(0, dash) == text.substr(dash + 1)) text.resize(dash);
  return text;
}

TEST(Readback, PandocReadsEveryBibTeXRecordBack) {
  REQUIRE_PANDOC();
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  lumora::testing::TempDir work;
  CorpusFormatter formatter(fixture);
  const FormattedScript html = formatter.HtmlScript("BibTeX for HTML", EveryReference(fixture, formatter), work.path());
  ASSERT_EQ(html.entries.size(), fixture.references.size());
  std::string bib;
  for (const auto& [id, entry] : html.entries) bib += HtmlToText(entry) + "\n\n";
  std::ofstream(work.file("corpus.bib"), std::ios::binary) << bib;
  const json read = json::parse(Pandoc({"-f", "bibtex", "-t", "csljson", work.file("corpus.bib")}, work.path()));
  std::map<std::string, json> byId;
  for (const json& item : read) byId[item.value("id", "")] = item;

  for (const ReferenceRecord& record : fixture.references) {
    const json expected = CslItem(record);
    const std::string id = expected.at("id");
    ASSERT_TRUE(byId.count(id)) << "record " << id << " is missing in pandoc's reading of\n" << bib;
    for (const char* key : {"author", "editor", "title", "container-title", "issued", "volume", "issue", "page"}) {
      std::vector<std::string> literals;
      for (const json& name : expected.value(key, json::array())) {
        if (name.is_object() && name.contains("literal")) literals.push_back(name.at("literal"));
      }
      EXPECT_EQ(Compared(byId[id], key, literals), Compared(expected, key)) << "record " << id << ", " << key;
    }
  }
}

// pandoc reads each style's RTF manuscript with the RTF core's text, shows
// no hidden marker, and has every citation and entry in order.
TEST(Readback, PandocReadsEveryStylesRtfManuscriptAsTheRtfCoreDoes) {
  REQUIRE_PANDOC();
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  const auto scripts = ReadScripts(kDir + "/scripts.json");
  CorpusFormatter formatter(fixture);
  for (const std::string style : {"APA", "Vancouver", "*Chicago Notes", "Harvard", "BibTeX for HTML"}) {
    SCOPED_TRACE(style);
    lumora::testing::TempDir work;
    std::vector<std::string> citations;
    const auto script = std::find_if(scripts.begin(), scripts.end(), [&](const auto& s) { return s.first == style; });
    if (script == scripts.end()) {
      citations = EveryReference(fixture, formatter);
    } else {
      for (const Cluster& cluster : script->second) citations.push_back(formatter.TemporaryCitation(cluster));
    }
    const FormattedScript html = formatter.HtmlScript(style, citations, work.path());
    const FormattedScript rtf = formatter.RtfScript(style, citations, work.path(), html);
    ASSERT_EQ(rtf.paragraphs.size(), citations.size());
    ASSERT_EQ(rtf.entries.size(), html.entries.size());

    std::ofstream(work.file("pandoc.rtf"), std::ios::binary) << RtfForPandoc(rtf.document);
    const std::string pandoc = Pandoc({"-f", "rtf", "-t", "plain", "--wrap=none", work.file("pandoc.rtf")}, work.path());
    const rtf::Document doc = rtf::RtfReader().Read(rtf.document);
    for (const rtf::Warning& warning : doc.warnings) ADD_FAILURE() << warning.message << " at " << warning.offset;
    EXPECT_EQ(Normalise(pandoc), Normalise(rtf::PlainText(doc)));
    for (const char* hidden : {"cit_bf", "cit_af", "ref_bf(", "ref_num", "ref_start", "ref_end"}) {
      EXPECT_EQ(pandoc.find(hidden), std::string::npos) << hidden;
    }
    const std::string text = Normalise(pandoc);
    std::size_t at = 0;
    std::vector<std::string> inOrder = rtf.paragraphs;
    for (const auto& [id, entry] : rtf.entries) inOrder.push_back(entry);
    for (const std::string& part : inOrder) {
      const std::size_t found = text.find(Normalise(part), at);
      EXPECT_NE(found, std::string::npos) << "\"" << Normalise(part) << "\" after position " << at;
      if (found != std::string::npos) at = found + Normalise(part).size();
    }
  }
}

}  // namespace
}  // namespace lumora::citation::conformance
