// Our formatted output read back by other programs: the "BibTeX for HTML"
// bibliography of the corpus by pandoc's BibTeX reader; every formatted
// RTF file (each default style's RTF manuscript of its script and the RTF
// manuscript formatter's golden outputs) by pandoc and by LibreOffice,
// which must see the RTF core's text and no hidden marker; a round trip
// through LibreOffice's RTF writer and our unformatter, whose counts are
// reported, not gated; a paragraph of marked citations by pandoc; the HTML
// golden outputs by libxml2. A missing program skips a test, or fails it
// when CI is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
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
#include "app/citation/temp_citations/citation_markers.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"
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

const std::string kFixtures = LUMORA_CITATION_FIXTURES;
const std::vector<std::string> kStyles = {"APA", "Vancouver", "*Chicago Notes", "Harvard", "BibTeX for HTML"};
// The hidden texts of a formatted manuscript that no reader may show.
const char* const kHidden[] = {"cit_bf", "cit_af", "ref_bf(", "ref_num", "ref_start", "ref_end"};

// Skips the test when program is not on PATH, or fails it in CI.
#define REQUIRE_PROGRAM(program)                                   \
  do {                                                             \
    if (FindProgram(program).empty()) {                            \
      if (InCi()) FAIL() << (program) << " is not installed";      \
      GTEST_SKIP() << (program) << " is not installed";            \
    }                                                              \
  } while (false)
#define REQUIRE_PANDOC() REQUIRE_PROGRAM("pandoc")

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

// One formatted RTF file of the read-backs and what a reader must show of
// it, in order.
struct FormattedRtf {
  std::string name;  // a file name, unique among the files
  std::string rtf;
  std::vector<std::string> inOrder;
};

// The visible texts of the formatted citations of a formatter's RTF output:
// what stands between "{\v cit_bf}" and "{\v cit_af ", braces and control
// words left out.
std::vector<std::string> FormattedCitations(const std::string& rtf) {
  std::vector<std::string> found;
  const std::string open(kRtfCitBefore);
  for (std::size_t at = rtf.find(open); at != std::string::npos; at = rtf.find(open, at + 1)) {
    const std::size_t end = std::min(rtf.find(kRtfCitAfter, at), rtf.size());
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

// A style's script: its clusters, or one citation per reference for a
// style without one (BibTeX for HTML).
std::vector<std::string> ScriptCitations(const std::string& style, const Fixture& fixture,
                                         const CorpusFormatter& formatter) {
  static const auto scripts = ReadScripts(kDir + "/scripts.json");
  const auto script = std::find_if(scripts.begin(), scripts.end(), [&](const auto& s) { return s.first == style; });
  if (script == scripts.end()) return EveryReference(fixture, formatter);
  std::vector<std::string> citations;
  for (const Cluster& cluster : script->second) citations.push_back(formatter.TemporaryCitation(cluster));
  return citations;
}

// Each default style's RTF manuscript of its script with hidden markers
// ("style1.rtf" ..., in kStyles order; each citation and entry in order) and the RTF
// manuscript formatter's golden outputs (each formatted citation in order,
// then the bibliography's heading).
std::vector<FormattedRtf> EveryFormattedRtf(const Fixture& fixture, CorpusFormatter& formatter,
                                            const std::string& workDir) {
  std::vector<FormattedRtf> files;
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    const std::vector<std::string> citations = ScriptCitations(kStyles[i], fixture, formatter);
    const FormattedScript html = formatter.HtmlScript(kStyles[i], citations, workDir);
    const FormattedScript rtf = formatter.RtfScript(kStyles[i], citations, workDir, html, true);
    EXPECT_EQ(rtf.paragraphs.size(), citations.size()) << kStyles[i];
    EXPECT_EQ(rtf.entries.size(), html.entries.size()) << kStyles[i];
    FormattedRtf file{"style" + std::to_string(i + 1) + ".rtf", rtf.document, rtf.paragraphs};
    for (const auto& [id, entry] : rtf.entries) file.inOrder.push_back(entry);
    files.push_back(std::move(file));
  }
  for (const std::string name : {"article.author_date.rtf", "article.numbered.rtf", "article.numbered_sorted.rtf",
                                 "letter.author_date.rtf"}) {
    FormattedRtf file{name, ReadAll(kFixtures + "/manuscripts/golden/" + name), {}};
    EXPECT_FALSE(file.rtf.empty()) << name;
    file.inOrder = FormattedCitations(file.rtf);
    EXPECT_FALSE(file.inOrder.empty()) << name;
    file.inOrder.push_back("References:");
    files.push_back(std::move(file));
  }
  return files;
}

// What a reader showed of file: the RTF core's text after the one
// normalisation, no hidden marker, every citation and entry in order.
void ExpectReadAsTheRtfCoreDoes(const std::string& reader, const FormattedRtf& file, const std::string& shown) {
  SCOPED_TRACE(reader + " on " + file.name);
  const rtf::Document doc = rtf::RtfReader().Read(file.rtf);
  for (const rtf::Warning& warning : doc.warnings) ADD_FAILURE() << warning.message << " at " << warning.offset;
  const std::string text = Normalise(shown);
  EXPECT_EQ(text, Normalise(rtf::PlainText(doc)));
  for (const char* hidden : kHidden) EXPECT_EQ(shown.find(hidden), std::string::npos) << hidden;
  std::size_t at = 0;
  for (const std::string& part : file.inOrder) {
    const std::string wanted = Normalise(part);
    const std::size_t found = text.find(wanted, at);
    EXPECT_NE(found, std::string::npos) << "\"" << wanted << "\" after position " << at;
    if (found != std::string::npos) at = found + wanted.size();
  }
}

TEST(Readback, PandocReadsEveryFormattedRtfFileAsTheRtfCoreDoes) {
  REQUIRE_PANDOC();
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  CorpusFormatter formatter(fixture);
  lumora::testing::TempDir work;
  for (const FormattedRtf& file : EveryFormattedRtf(fixture, formatter, work.path())) {
    std::ofstream(work.file("pandoc.rtf"), std::ios::binary) << RtfForPandoc(file.rtf);
    ExpectReadAsTheRtfCoreDoes("pandoc", file,
                               Pandoc({"-f", "rtf", "-t", "plain", "--wrap=none", work.file("pandoc.rtf")},
                                      work.path()));
  }
}

// The text of a PDF as pdftotext lays it out, with a line that ends in a
// hyphen after a non-blank joined to the next line: LibreOffice breaks
// lines after a hyphen ("1356-" / "78"), and pdftotext's own joining would
// drop the hyphen.
std::string PdfText(const std::string& pdf, const std::string& errPath) {
  const std::string txt = pdf + ".txt";
  EXPECT_EQ(RunProgram({"pdftotext", "-layout", "-enc", "UTF-8", pdf, txt}, {}, errPath), 0) << ReadAll(errPath);
  const std::string laid = ReadAll(txt);
  std::string text;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    if (laid[i] == '\n' && i >= 2 && laid[i - 1] == '-' && !std::isspace(static_cast<unsigned char>(laid[i - 2]))) {
      while (i + 1 < laid.size() && (laid[i + 1] == ' ' || laid[i + 1] == '\f')) ++i;
      continue;
    }
    text += laid[i];
  }
  return text;
}

// LibreOffice's text export writes hidden text as visible text, so its
// reading is taken from what it prints: one run converts every file to
// PDF, and pdftotext takes out the text.
TEST(Readback, LibreOfficeReadsEveryFormattedRtfFileAsTheRtfCoreDoes) {
  REQUIRE_PROGRAM("soffice");
  REQUIRE_PROGRAM("pdftotext");
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  CorpusFormatter formatter(fixture);
  lumora::testing::TempDir work;
  const std::vector<FormattedRtf> files = EveryFormattedRtf(fixture, formatter, work.path());
  std::filesystem::create_directory(work.file("in"));
  std::filesystem::create_directory(work.file("pdf"));
  std::vector<std::string> paths;
  for (const FormattedRtf& file : files) {
    paths.push_back(work.file("in/" + file.name));
    std::ofstream(paths.back(), std::ios::binary) << file.rtf;
  }
  const int code = ConvertWithLibreOffice(paths, "pdf", work.file("pdf"), work.file("profile"), work.file("soffice.log"));
  ASSERT_EQ(code, 0) << ReadAll(work.file("soffice.log")) << ReadAll(work.file("soffice.log.err"));
  for (const FormattedRtf& file : files) {
    const std::string stem = work.file("pdf/" + file.name.substr(0, file.name.size() - 4));
    ASSERT_TRUE(std::filesystem::is_regular_file(stem + ".pdf")) << file.name << ": no PDF\n"
                                                                 << ReadAll(work.file("soffice.log"));
    ExpectReadAsTheRtfCoreDoes("LibreOffice", file, PdfText(stem + ".pdf", work.file("pdftotext.err")));
  }
}

// The temporary citations of a text: a start symbol, a body with the ID
// symbol before a Ref_ID, an end symbol (the corpus's symbols "[", "]", "*").
int TemporaryCitations(const std::string& text) {
  int count = 0;
  for (std::size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
    const std::size_t close = text.find_first_of("[]", open + 1);
    if (close == std::string::npos || text[close] != ']') continue;
    for (std::size_t id = text.find('*', open); id != std::string::npos && id + 1 < close; id = text.find('*', id + 1)) {
      if (std::isdigit(static_cast<unsigned char>(text[id + 1]))) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Each style's RTF manuscript saved again by LibreOffice as RTF, then
// turned back by our unformatter. LibreOffice writes hidden text its own
// way, so how many temporary citations come back is reported
// (libreoffice_roundtrip.txt in the build folder), not gated; our own RTF
// turned back must give every one, which keeps the count honest.
TEST(Readback, LibreOfficeRoundTripProbe) {
  REQUIRE_PROGRAM("soffice");
  const Fixture fixture = LoadFixture(kDir + "/corpus.json");
  CorpusFormatter formatter(fixture);
  lumora::testing::TempDir work;
  const std::vector<FormattedRtf> files = EveryFormattedRtf(fixture, formatter, work.path());
  std::filesystem::create_directory(work.file("in"));
  std::filesystem::create_directory(work.file("lo"));
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    paths.push_back(work.file("in/" + files[i].name));
    std::ofstream(paths.back(), std::ios::binary) << files[i].rtf;
  }
  const int code = ConvertWithLibreOffice(paths, "rtf", work.file("lo"), work.file("profile"), work.file("soffice.log"));
  ASSERT_EQ(code, 0) << ReadAll(work.file("soffice.log")) << ReadAll(work.file("soffice.log.err"));

  std::ostringstream report;
  report << "style\tcitations\tmarkers kept by LibreOffice\tback from our RTF\tback from LibreOffice's RTF\n";
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    const std::string& style = kStyles[i];
    const int citations = static_cast<int>(ScriptCitations(style, fixture, formatter).size());
    const std::string ours =
        formatter.UnformatRtf(style, paths[i], work.file("ours" + std::to_string(i) + ".rtf"));
    const int fromOurs = TemporaryCitations(rtf::PlainText(rtf::RtfReader().Read(ours)));
    EXPECT_EQ(fromOurs, citations) << style;

    const std::string saved = ReadAll(work.file("lo/" + files[i].name));
    ASSERT_FALSE(saved.empty()) << style << ": LibreOffice wrote no RTF\n" << ReadAll(work.file("soffice.log"));
    int markers = 0;
    for (std::size_t at = saved.find("cit_bf"); at != std::string::npos; at = saved.find("cit_bf", at + 1)) ++markers;
    const std::string back =
        formatter.UnformatRtf(style, work.file("lo/" + files[i].name), work.file("back" + std::to_string(i) + ".rtf"));
    report << style << "\t" << citations << "\t" << markers << "\t" << fromOurs << "\t"
           << TemporaryCitations(rtf::PlainText(rtf::RtfReader().Read(back))) << "\n";
  }
  std::ofstream(std::string(LUMORA_ROUNDTRIP_REPORT), std::ios::binary) << report.str();
  std::cout << report.str();
}

// A paragraph of marked citations: pandoc leaves the hidden raw citations
// out, as a word processor does.
TEST(Readback, PandocShowsNoHiddenRawCitation) {
  REQUIRE_PANDOC();
  const CitationSymbols symbols{"[", "]", "#"};
  lumora::testing::TempDir dir;
  std::ofstream(dir.file("marked.rtf"), std::ios::binary)
      << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard See "
      << WriteRtfMarkedCitation("{(}{Smith, 2000}{)}", "", "[Smith 2000 #12]", symbols) << " and "
      << WriteRtfMarkedCitation("{[}{1}{]}", "", "[G\xC3\xB6" "del 1931 #4 / Doe #5]", symbols) << ".\\par}";
  const std::string text = Pandoc({"-f", "rtf", "-t", "plain", dir.file("marked.rtf")}, dir.path());
  EXPECT_NE(text.find("(Smith, 2000)"), std::string::npos) << text;
  EXPECT_NE(text.find("[1]"), std::string::npos) << text;
  for (const char* hidden : kHidden) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;
}

// libxml2's HTML parser finds nothing wrong in the HTML golden outputs that
// it does not find in their manuscript.
TEST(Readback, XmllintReportsNoErrorInTheHtmlGoldenOutputs) {
  REQUIRE_PROGRAM("xmllint");
  lumora::testing::TempDir dir;
  const auto report = [&](const std::string& path) {
    EXPECT_EQ(RunProgram({"xmllint", "--html", "--noout", path}, dir.file("out"), dir.file("err")), 0) << path;
    return ReadAll(dir.file("out")) + ReadAll(dir.file("err"));
  };
  ASSERT_EQ(report(kFixtures + "/manuscripts/article.html"), "");
  for (const std::string name : {"article.author_date.html", "article.numbered_sorted.html"}) {
    EXPECT_EQ(report(kFixtures + "/manuscripts/golden/" + name), "") << name;
  }
}

}  // namespace
}  // namespace lumora::citation::conformance
