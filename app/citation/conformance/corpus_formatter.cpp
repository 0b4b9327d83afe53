/*
 * Builds one FormattingEngine over in-memory stores made from a Fixture, and uses it for every
 * call. EngineFor resets the engine's lists, style name and symbols before each use. Single
 * references go through SingleRecord, while whole scripts are written as files into workDir, run
 * through the HTML or RTF manuscript formatter and read back. The constructor also derives a
 * display text for each fixture reference, which TemporaryCitation types into raw citations.
 * RtfScript depends on HtmlScript's result for the same citations to attach Ref_IDs to its
 * entries. Error lines accumulate in the engine until TakeErrors moves them out.
 */
#include "app/citation/conformance/corpus_formatter.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/citation/citations/single_record.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript.h"
#include "app/citation/manuscript/manuscript_unformat.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/memory_stores.h"
#include "app/citation/stores.h"

namespace lumora::citation::conformance {
namespace {

// Every prompt is answered No, so no run waits on a question.
class NoQuestions : public Prompter {
 public:
  PromptAnswer AskYesNoYesToAll(const std::string&) override { return PromptAnswer::No; }
  bool AskYesNo(const std::string&) override { return false; }
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the first field with exactly that name, or empty text when the record has none.
std::string FieldOf(const ReferenceRecord& record, const std::string& name) {
  for (const auto& [key, value] : record.fields) {
    if (key == name) return value;
  }
  return {};
}

// The ASCII letters of a family name: the display text of a temporary
// citation is typed text, not the record's.
std::string DisplayName(const std::string& authors) {
  std::string out;
  // Only the text before the first comma is used (the whole string if there is no comma). "O'Neil,
  // J." gives "ONeil", and a name with no ASCII letters becomes "Anon".
  for (const char c : authors.substr(0, authors.find(','))) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
  }
  return out.empty() ? std::string("Anon") : out;
}

// The text of every "<P>" paragraph of an HTML document, up to its "</P>".
std::vector<std::string> HtmlParagraphs(const std::string& html) {
  std::vector<std::string> out;
  // The "<P>" tag is matched case-sensitively, and an unclosed last paragraph runs to the end of
  // the document: "<P>a</P><P>b" gives {"a", "b"}.
  for (std::size_t at = html.find("<P>"); at != std::string::npos; at = html.find("<P>", at + 3)) {
    const std::size_t end = html.find("</P>", at);
    out.push_back(html.substr(at + 3, (end == std::string::npos ? html.size() : end) - at - 3));
  }
  return out;
}

// The bibliography entries of an HTML document: from each
// '<a name="ref_ID_N">' to the next one or to "</BODY>".
std::vector<std::pair<long long, std::string>> HtmlEntries(const std::string& html) {
  std::vector<std::pair<long long, std::string>> out;
  const std::string anchor = "<a name=\"ref_ID_";
  const std::size_t bodyEnd = html.rfind("</BODY>");
  // Anchors after the last "</BODY>" are ignored. If there is no "</BODY>", bodyEnd is npos, so
  // every anchor counts and the last entry runs to the end of the document.
  for (std::size_t at = html.find(anchor); at != std::string::npos && at < bodyEnd;) {
    const std::size_t idEnd = html.find('"', at + anchor.size());
    const std::size_t textStart = html.find('>', at) + 1;
    std::size_t next = html.find(anchor, textStart);
    const std::size_t end = std::min(next, bodyEnd);
    long long id = 0;
    // A Ref_ID that does not parse as a number is recorded as 0 instead of stopping the scan.
    try {
      id = std::stoll(html.substr(at + anchor.size(), idEnd - at - anchor.size()));
    } catch (const std::exception&) {
      id = 0;
    }
    // The entry text starts after the anchor tag's '>' and keeps any markup up to the next anchor.
    out.emplace_back(id, html.substr(textStart, end - textStart));
    at = next;
  }
  return out;
}

}  // namespace

// Owns the fixture's stores, the prompter and the engine. engine is declared last, so it is
// destroyed before the stores it points to.
struct CorpusFormatter::Stores {
  explicit Stores(const Fixture& f)
      : styles(f.MakeStyleStore()),
        refs(f.MakeReferenceStore()),
        journals(f.MakeJournalNameStore()),
        settings(f.MakeSettingsStore()),
        caseWords(f.MakeCaseWords()),
        formatSettings(f.MakeFormatSettings()) {}

  MemoryStyleStore styles;
  MemoryReferenceStore refs;
  MemoryJournalNameStore journals;
  MemorySettingsStore settings;
  MemoryCaseWords caseWords;
  sys::FormatSettings formatSettings;
  NoQuestions prompter;
  std::unique_ptr<FormattingEngine> engine;
};

CorpusFormatter::CorpusFormatter(const Fixture& fixture) : fixture_(fixture), stores_(std::make_unique<Stores>(fixture)) {
  for (const ReferenceRecord& record : fixture_.references) {
    // For example, Authors "Smith, J." and Year_pub "1999" give "Smith 1999".
    display_[record.refId] = DisplayName(FieldOf(record, "Authors")) + " " + FieldOf(record, "Year_pub");
  }
  Stores& s = *stores_;
  // The engine's label store points at fixture_.labels directly rather than at a copy held in
  // Stores.
  EngineStores stores{&s.styles, &s.refs, &s.journals, &s.settings, &fixture_.labels};
  stores.caseWords = &s.caseWords;
  stores.formatSettings = &s.formatSettings;
  s.engine = std::make_unique<FormattingEngine>(stores, s.prompter,
                                                EngineOptions::FromSettings(s.settings, EngineProgram::Desktop));
}

CorpusFormatter::~CorpusFormatter() = default;

FormattingEngine& CorpusFormatter::EngineFor(const std::string& style) {
  // Every use resets the one shared engine's lists, style name and symbols, so no call depends on
  // what the previous one left. The fixed symbols agree with the brackets TemporaryCitation
  // writes.
  FormattingEngine& engine = *stores_->engine;
  engine.createStringLists();
  engine.styleName = style;
  engine.symbols = {"[", "]", "#"};
  engine.ReadSymbols();
  return engine;
}

std::string CorpusFormatter::Entry(const std::string& style, long long refId) {
  SingleRecord single(EngineFor(style));
  SingleRecordOptions options;
  options.kind = TextKind::Html;
  // An unknown Ref_ID yields an empty string rather than an exception.
  if (!single.prepare(style, refId, options)) return {};
  return single.entry();
}

std::string CorpusFormatter::Citation(const std::string& style, long long refId) {
  FormattingEngine& engine = EngineFor(style);
  SingleRecord single(engine);
  SingleRecordOptions options;
  options.kind = TextKind::Html;
  if (!single.prepare(style, refId, options)) return {};
  // The raw text is the same kind of temporary citation a script paragraph holds, so single and
  // script runs format the same input.
  return single.citation(TemporaryCitation({{refId, {}}}));
}

std::string CorpusFormatter::TemporaryCitation(const std::vector<Piece>& pieces) const {
  std::string out = "[";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const auto display = display_.find(piece.refId);
    if (i > 0) out += " / ";
    // A Ref_ID missing from the fixture is typed as "Anon ". With 12 displayed as "Smith 1999",
    // the pieces {12, "13"} and {5, ""} give "[Smith 1999@13# *12 / Anon  *5]".
    out += display == display_.end() ? std::string("Anon ") : display->second;
    if (!piece.pages.empty()) out += "@" + piece.pages + "#";
    out += " *" + std::to_string(piece.refId);
  }
  return out + "]";
}

FormattedScript CorpusFormatter::HtmlScript(const std::string& style, const std::vector<std::string>& citations,
                                            const std::string& workDir) {
  const std::string in = workDir + "/script.html";
  const std::string out = workDir + "/script.out.html";
  {
    std::ofstream file(in, std::ios::binary);
    file << "<HTML><BODY>\n";
    for (const std::string& citation : citations) file << "<P>" << citation << "</P>\n";
    file << "</BODY></HTML>\n";
  }
  RunObserver observer;
  if (!HtmlManuscriptFormatter(EngineFor(style), observer).htmlToHtml(in, out).Completed()) {
    throw std::runtime_error(style + ": the HTML manuscript run did not complete");
  }
  FormattedScript script;
  script.document = ReadAll(out);
  script.paragraphs = HtmlParagraphs(script.document);
  // Paragraphs beyond the number of citations are dropped, so paragraphs match the citations one
  // to one.
  script.paragraphs.resize(std::min(script.paragraphs.size(), citations.size()));
  script.entries = HtmlEntries(script.document);
  return script;
}

FormattedScript CorpusFormatter::RtfScript(const std::string& style, const std::vector<std::string>& citations,
                                           const std::string& workDir, const FormattedScript& html,
                                           bool markers) {
  const std::string in = workDir + "/script.rtf";
  const std::string out = workDir + "/script.out.rtf";
  {
    std::ofstream file(in, std::ios::binary);
    file << "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n";
    for (const std::string& citation : citations) file << citation << "\\par\n";
    file << "}\n";
  }
  RunObserver observer;
  RtfRunConfig config;
  // With markers, the RTF output keeps what the unformatter needs in hidden text.
  config.alwaysMark = markers;
  if (!RtfManuscriptFormatter(EngineFor(style), observer, config).rtfToRtf(in, out).Completed()) {
    throw std::runtime_error(style + ": the RTF manuscript run did not complete");
  }
  FormattedScript script;
  script.document = ReadAll(out);
  std::vector<std::string> lines;
  std::istringstream text(SingleRecord::PlainText(script.document));
  // The plain text is split into lines and blank ones are dropped. The first citations.size()
  // lines are taken as the citations and the last html.entries.size() lines as the bibliography
  // entries.
  for (std::string line; std::getline(text, line);) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  }
  for (std::size_t i = 0; i < citations.size() && i < lines.size(); ++i) script.paragraphs.push_back(lines[i]);
  const std::size_t count = html.entries.size();
  for (std::size_t i = 0; i < count && count <= lines.size(); ++i) {
    script.entries.emplace_back(html.entries[i].first, lines[lines.size() - count + i]);
  }
  return script;
}

std::string CorpusFormatter::UnformatRtf(const std::string& style, const std::string& inPath,
                                         const std::string& outPath) {
  RunObserver observer;
  if (!ManuscriptUnformatter(EngineFor(style), observer).unformatRtfToRtf(inPath, outPath).Completed()) {
    throw std::runtime_error(style + ": the RTF unformat run of " + inPath + " did not complete");
  }
  return ReadAll(outPath);
}

std::vector<std::string> CorpusFormatter::TakeErrors() {
  // The list is copied and then cleared, so each call returns only the errors recorded since the
  // previous call.
  std::vector<std::string> errors = stores_->engine->scanErrorList;
  stores_->engine->scanErrorList.clear();
  return errors;
}

}  // namespace lumora::citation::conformance
