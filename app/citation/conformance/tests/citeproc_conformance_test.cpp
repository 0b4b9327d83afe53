// Our default styles against citeproc-js with the CSL styles they mimic, on
// the corpus and each style's citation script (comparison.h says what is
// compared and how). Needs node, the runner's citeproc package (npm ci at
// set-up) and Debian's CSL styles and locales: without them the comparison
// is skipped; when CI is set, a missing Debian package fails it (the npm
// package, fetched from the network, only skips).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/citation/conformance/comparison.h"
#include "app/citation/conformance/corpus_formatter.h"
#include "app/citation/conformance/csl_json.h"
#include "app/citation/conformance/normalise.h"
#include "app/citation/conformance/peer_process.h"
#include "app/citation/fixture.h"
#include "testing/temp_dir.h"

namespace lumora::citation::conformance {
namespace {

using nlohmann::json;

const std::string kDir = LUMORA_CONFORMANCE_DIR;
const std::string kCsl = "/usr/share/citation-style-language";

// Our style and the CSL style it mimics. Debian's chicago-note-bibliography
// writes every note in the short form; chicago-fullnote-bibliography is the
// same edition with full first notes, as our note style writes them.
const std::vector<std::pair<std::string, std::string>> kPeers = {
    {"APA", "apa.csl"},
    {"Vancouver", "vancouver.csl"},
    {"*Chicago Notes", "chicago-fullnote-bibliography.csl"},
    {"Harvard", "harvard-cite-them-right.csl"},
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What is missing for the comparison, or empty.
std::string MissingTool() {
  if (FindProgram("node").empty()) return "node is not installed";
  if (!std::filesystem::is_directory(kDir + "/citeproc/node_modules/citeproc"))
    return "the runner's citeproc package is not installed (npm ci --prefix app/citation/conformance/citeproc)";
  for (const auto& [style, csl] : kPeers) {
    if (!std::filesystem::is_regular_file(kCsl + "/styles/" + csl)) return "the CSL style " + csl + " is not installed";
  }
  if (!std::filesystem::is_regular_file(kCsl + "/locales/locales-en-US.xml")) return "the CSL locales are not installed";
  return {};
}

// The runner's npm package comes from the network at set-up, so its absence
// skips even under CI; a missing Debian package fails there.
bool RunnerPackageMissing() {
  return !std::filesystem::is_directory(kDir + "/citeproc/node_modules/citeproc");
}

#define REQUIRE_TOOLS()                                   \
  do {                                                    \
    const std::string missing = MissingTool();            \
    if (!missing.empty()) {                               \
      if (InCi() && !RunnerPackageMissing()) FAIL() << missing; \
      GTEST_SKIP() << missing;                            \
    }                                                     \
  } while (false)

// Runs the comparison of the given styles on fixture; the citeproc side
// once per style.
Classified Compare(const Fixture& fixture, const std::vector<std::string>& styles,
                   const std::vector<KnownDifference>& known, const std::string& workDir) {
  const std::string items = workDir + "/items.json";
  std::ofstream(items, std::ios::binary) << CslItems(fixture.references).dump(1);
  std::vector<long long> ids;
  for (const ReferenceRecord& record : fixture.references) ids.push_back(record.refId);
  const auto scripts = ReadScripts(kDir + "/scripts.json");
  CorpusFormatter formatter(fixture);
  std::vector<ItemResult> results;
  int n = 0;
  for (const auto& [style, csl] : kPeers) {
    if (std::find(styles.begin(), styles.end(), style) == styles.end()) continue;
    const auto script = std::find_if(scripts.begin(), scripts.end(), [&](const auto& s) { return s.first == style; });
    EXPECT_NE(script, scripts.end()) << "no script for " << style;
    if (script == scripts.end()) continue;
    const std::string base = workDir + "/peer" + std::to_string(++n);
    std::ofstream(base + ".script.json", std::ios::binary) << PeerScript(script->second).dump();
    const int code = RunProgram({"node", kDir + "/citeproc/run_citeproc.js", "conformance", kCsl + "/styles/" + csl,
                                 kCsl + "/locales", items, base + ".script.json"},
                                base + ".json", base + ".err");
    EXPECT_EQ(code, 0) << style << ": " << ReadAll(base + ".err");
    if (code != 0) continue;
    const json peer = json::parse(ReadAll(base + ".json"));
    std::vector<ItemResult> style_results = CompareStyle(formatter, style, ids, script->second, peer, workDir);
    results.insert(results.end(), style_results.begin(), style_results.end());
    for (const std::string& error : formatter.TakeErrors()) ADD_FAILURE() << style << ": " << error;
  }
  return Classify(std::move(results), known, styles);
}

std::vector<std::string> AllStyles() {
  std::vector<std::string> styles;
  for (const auto& [style, csl] : kPeers) styles.push_back(style);
  return styles;
}

const ItemResult* Find(const Classified& c, const std::string& style, const std::string& item) {
  for (const ItemResult& r : c.results) {
    if (r.style == style && r.item == item) return &r;
  }
  return nullptr;
}

TEST(CiteprocConformance, EveryItemIsIdenticalOrAKnownDifference) {
  REQUIRE_TOOLS();
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  const auto known = ReadKnownDifferences(kDir + "/known_differences.json");
  lumora::testing::TempDir work;
  const Classified c = Compare(fixture, AllStyles(), known, work.path());
  const std::string report = ReportText(c);
  std::ofstream(std::string(LUMORA_CONFORMANCE_REPORT), std::ios::binary) << report;
  if (const char* draft = std::getenv("LUMORA_CONFORMANCE_DRAFT")) {
    // The mismatches in the form of known_differences.json, reasons empty:
    // a start for whoever classifies them (never used as it stands).
    json entries = json::array();
    for (const ItemResult& r : c.results) {
      if (r.status == ItemStatus::Mismatch && !r.ownForms)
        entries.push_back({{"style", r.style}, {"item", r.item}, {"ours", r.ours}, {"citeproc", r.peer}, {"reason", ""}});
    }
    std::ofstream(draft, std::ios::binary) << entries.dump(2, ' ', false) << "\n";
  }
  EXPECT_EQ(c.mismatches, 0) << report;
  EXPECT_TRUE(c.stale.empty()) << report;
  EXPECT_GT(c.results.size(), 400u);

  // What the default styles are made for, identical to the CSL styles.
  const struct {
    const char* style;
    const char* item;
    const char* text;  // found in our normalised text
  } identical[] = {
      {"APA", "bibliography 2", "Smith, J. P., & Doe, J. (1997a). Death of cells."},
      {"APA", "bibliography 1", "Smith, J. P., & Doe, J. (1997b). Growth of cells."},
      {"APA", "citation 3", "(J. Smith, 2005; K. Smith, 2005)"},
      {"APA", "citation 8", "(Jones, 1990, 1995, 2001)"},
      {"Vancouver", "bibliography 1", "1997;12(3):1356-78."},
      {"Vancouver", "citation 4", "(1-3)"},
      {"*Chicago Notes", "bibliography 1", "---. \"Growth of Cells.\" Journal of Cell Biology 12, no. 3 (1997): 1356-78."},
      {"*Chicago Notes", "citation 20", "Karl Smith, Membranes and Walls (New York: Wiley, 2005)."},
  };
  for (const auto& e : identical) {
    const ItemResult* r = Find(c, e.style, e.item);
    ASSERT_NE(r, nullptr) << e.style << " " << e.item;
    EXPECT_EQ(r->status, ItemStatus::Identical) << e.style << " " << e.item << ": " << r->ours << " / " << r->peer;
    EXPECT_NE(r->ours.find(e.text), std::string::npos) << e.style << " " << e.item << ": " << r->ours;
  }

  // The note forms of a repeated source, which the Chicago styles of CSL
  // write otherwise (short names in place of "Ibid."): in the report as
  // known differences with their reasons, never as silent passes.
  const struct {
    const char* item;
    const char* ours;
  } noteForms[] = {
      {"citation 5", "Ibid., 13."},   // the same source in a row
      {"citation 15", "Ibid., 41."},  // again, another source
      {"citation 7", "Lee, Brown, and Green, \"Signals in Tissue\", 14."},  // a later repeat: the short form
      {"citation 16", "Smith and Doe, \"Growth of Cells\""},                // the short form without pages
  };
  for (const auto& e : noteForms) {
    const ItemResult* r = Find(c, "*Chicago Notes", e.item);
    ASSERT_NE(r, nullptr) << e.item;
    EXPECT_EQ(r->status, ItemStatus::Known) << e.item << ": " << r->ours << " / " << r->peer;
    EXPECT_EQ(r->ours, e.ours) << e.item;
    EXPECT_FALSE(r->reason.empty()) << e.item;
  }
}

// The harness itself: a copy of APA with "&" before the last name written
// "and" must fail, naming APA and the items it changes.
TEST(CiteprocConformance, AMutatedStyleFails) {
  REQUIRE_TOOLS();
  Fixture fixture = LoadFixture(kDir + "/corpus.json");
  for (FormatRow& row : fixture.styleRows) {
    if (row.Journal_abbr() != "APA") continue;
    for (std::string& field : row.fields) {
      for (std::size_t at; (at = field.find("ml(, & )ml")) != std::string::npos;) field.replace(at, 10, "ml(, and )ml");
    }
  }
  const auto known = ReadKnownDifferences(kDir + "/known_differences.json");
  lumora::testing::TempDir work;
  const Classified c = Compare(fixture, {"APA"}, known, work.path());
  EXPECT_GT(c.mismatches, 0);
  const ItemResult* entry = Find(c, "APA", "entry 20");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->status, ItemStatus::Mismatch);
  EXPECT_NE(entry->ours.find("Clark, D., Evans, F., and Hall, I."), std::string::npos) << entry->ours;
  EXPECT_NE(ReportText(c).find("APA\tentry 20\tMISMATCH"), std::string::npos);
}

TEST(CiteprocConformance, KnownDifferencesMatchExactlyOrAreStale) {
  const std::vector<ItemResult> results = {
      {"S", "entry 1", "a, b", "a & b"},
      {"S", "entry 2", "same", "same"},
      {"S", "rtf citation 1", "x", "y", true},
  };
  const std::vector<KnownDifference> known = {
      {"S", "entry 1", "a, b", "a & b", "joiner"},
      {"S", "entry 2", "same", "other", "no longer differs"},
      {"S", "rtf citation 1", "x", "y", "our two forms never differ by right"},
      {"T", "entry 1", "x", "y", "a style not compared in this run"},
  };
  const Classified c = Classify(results, known, {"S"});
  EXPECT_EQ(c.results[0].status, ItemStatus::Known);
  EXPECT_EQ(c.results[0].reason, "joiner");
  EXPECT_EQ(c.results[1].status, ItemStatus::Identical);
  EXPECT_EQ(c.results[2].status, ItemStatus::Mismatch);
  EXPECT_EQ(c.mismatches, 1);
  ASSERT_EQ(c.stale.size(), 2u);
  EXPECT_EQ(c.stale[0].item, "entry 2");
  EXPECT_EQ(c.stale[1].item, "rtf citation 1");

  // An entry of the shipped file edited by one character is stale.
  std::vector<KnownDifference> shipped = ReadKnownDifferences(kDir + "/known_differences.json");
  if (shipped.empty()) return;
  const KnownDifference first = shipped.front();
  shipped.front().ours += "x";
  const Classified edited = Classify({{first.style, first.item, first.ours, first.citeproc}}, shipped, {first.style});
  EXPECT_EQ(edited.mismatches, 1);
  ASSERT_FALSE(edited.stale.empty());
  EXPECT_EQ(edited.stale.front().item, first.item);
}

TEST(CiteprocConformance, OneNormalisationForBothSides) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Smith, J. P., &#38; Doe, J.", "Smith, J. P., & Doe, J."},
      {"<div class=\"csl-entry\">\n  <i>Cell</i>,  <i>12</i>(3)</div>", "Cell, 12(3)"},
      {"<div class=\"csl-left-margin\">1.</div><div class=\"csl-right-inline\">Smith JP</div>", "1. Smith JP"},
      {"a<br>b<BR/>c<b>d</b>", "a b cd"},
      {"(Smith<!-- cit_bf -->, <!>1997<!>)", "(Smith, 1997)"},
      {"1356\u20131378 \u2014 \u201CGrowth\u201D \u2018x\u2019", "1356-1378 - \"Growth\" 'x'"},
      {"pp.&nbsp;99-101 pp.\u00a099", "pp. 99-101 pp. 99"},
      {"end of page\n\f\vnext page\f", "end of page next page"},
      {"&#x2014;&#x2014;&#x2014;. &amp;c &unknown; a < b", "---. &c &unknown; a < b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalise(c.in), c.out) << c.in;
  EXPECT_EQ(ItalicSpans("A <i>Journal of  Cell</i>, <i>12</i>(3) <i></i>"),
            (std::vector<std::string>{"Journal of Cell", "12"}));
}

TEST(CiteprocConformance, CslJsonOfTheRecordForms) {
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  std::map<long long, json> items;
  for (const ReferenceRecord& record : fixture.references) items[record.refId] = CslItem(record);
  EXPECT_EQ(items.at(1), json::parse(R"({"id": "1", "type": "article-journal",
      "author": [{"family": "Smith", "given": "John Paul"}, {"family": "Doe", "given": "Jane"}],
      "title": "Growth of cells", "container-title": "Journal of Cell Biology",
      "issued": {"date-parts": [[1997]]}, "volume": "12", "issue": "3", "page": "1356-1378"})"));
  EXPECT_EQ(items.at(5)["type"], "chapter");
  EXPECT_EQ(items.at(5)["editor"], json::parse(R"([{"family": "Wu", "given": "Li"}, {"family": "Müller", "given": "Jörg"}])"));
  EXPECT_EQ(items.at(5)["page"], "125-125");
  EXPECT_EQ(items.at(6)["type"], "book");
  EXPECT_FALSE(items.at(6).contains("author"));
  EXPECT_EQ(items.at(6)["editor"].size(), 2u);
  EXPECT_EQ(items.at(14)["author"], json::parse(R"([{"literal": "World Health Organization"}])"));
  EXPECT_EQ(items.at(16)["author"][0], json::parse(R"({"family": "Øberg", "given": "Åsa"})"));
}

}  // namespace
}  // namespace lumora::citation::conformance
