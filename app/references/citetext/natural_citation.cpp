/*
 * Resolves a natural citation to a Ref_ID by running the text search for its key and answering at
 * once when there are zero or one rows. When there are several rows it hands the chooser the grid
 * statement, the candidate ids and an RTF context document. The context document marks where the
 * citation sits.
 */
#include "app/references/citetext/natural_citation.h"

#include <fstream>

#include "app/citation/citations/single_record.h"
#include "app/references/citetext/scratch_query.h"
#include "app/references/sql_text.h"
#include "app/references/text_search_query.h"
#include "platform/data/utf8_text.h"
#include "platform/richtext/rtf_escape.h"

namespace lumora::references {

NatCitChooser::~NatCitChooser() = default;

namespace {

// The citation less its first and last character (its start and end
// symbols), whole characters.
std::string InnerCitation(std::string_view citation) {
  // Counts whole UTF-8 code points, so multibyte start and end symbols are dropped whole; for
  // example "[Smith]" has 7 code points, and bytes from code point 1 up to code point 6 give
  // "Smith". Fewer than two code points gives an empty result.
  std::size_t count = Utf8CodePointCount(citation);
  if (count < 2) return {};
  std::size_t from = Utf8OffsetOfCodePoint(citation, 1);
  std::size_t to = Utf8OffsetOfCodePoint(citation, count - 1);
  return std::string(citation.substr(from, to - from));
}

}  // namespace

std::string natCitContextDocument(std::string_view citationText, std::string_view context, ContextKind kind) {
  std::string inner = InnerCitation(citationText);
  std::string body(context);
  // Plain context is escaped, and the inner citation too, so the search below compares escaped
  // text with escaped text; RTF context and its citation are compared unescaped.
  if (kind == ContextKind::Plain) {
    body = rtf::escapeRtf(context);
    inner = rtf::escapeRtf(inner);
  }
  // An empty inner citation would match at offset 0, so it is not looked for and nothing is set in
  // bold.
  std::size_t at = inner.empty() ? std::string::npos : body.find(inner);
  if (at != std::string::npos) {
    // The closing brace goes in first; inserting "{\b " first would shift the end offset by four
    // bytes.
    body.insert(at + inner.size(), "}");
    body.insert(at, "{\\b ");
  }
  std::string doc;
  for (const std::string& line : citation::SingleRecord::kDefaultPreviewHeader()) doc += line + "\r\n";
  doc += "{" + body + "}\r\n";
  doc += "\\par\r\n";
  doc += "\\par }\r\n";
  return doc;
}

std::string natCitStatement(ITextSearchQueryBuilder& textSearch, std::string_view key, std::string_view gridColumns) {
  std::string statement = textSearch.BuildTextSearchQuery(key, "bib", false);
  // Six characters are replaced: " bib.*" becomes the fixed columns followed by the grid columns.
  // A statement without that text is returned unchanged.
  std::size_t at = statement.find(" bib.*");
  if (at != std::string::npos) statement.replace(at, 6, std::string(kNatCitColumns) + std::string(gridColumns));
  return statement;
}

NaturalCitationResolver::NaturalCitationResolver(IScratchQuery& query, ITextSearchQueryBuilder& textSearch,
                                                 NatCitChooser& chooser, std::string tempFolder,
                                                 std::string gridColumns)
    : query_(query),
      textSearch_(textSearch),
      chooser_(chooser),
      tempFolder_(std::move(tempFolder)),
      gridColumns_(std::move(gridColumns)) {}

long long NaturalCitationResolver::natCitGetRefID(const std::string& key, const std::string& citationText,
                                                  const std::string& context) {
  // The override always treats context as RTF, the formatter's case.
  return natCitGetRefID(key, citationText, context, ContextKind::Rtf);
}

long long NaturalCitationResolver::natCitGetRefID(const std::string& key, const std::string& citationText,
                                                  const std::string& context, ContextKind kind) {
  if (key.empty()) return 0;
  NatCitChoice choice;
  choice.statement = natCitStatement(textSearch_, key, gridColumns_);
  QueryRows rows = query_.Select(choice.statement);
  if (rows.rows.empty()) return 0;
  if (rows.rows.size() == 1) {
    // A single match that is flagged deleted counts as no match; an unreadable Ref_ID also gives
    // 0.
    if (rows.Value(0, "Deleted") == "T") return 0;
    return readInteger(rows.Value(0, "Ref_ID")).value_or(0);
  }
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    // The ids follow the row order of the statement the chooser shows; an unreadable id enters the
    // list as 0.
    choice.refIds.push_back(readInteger(rows.Value(i, "Ref_ID")).value_or(0));
  }
  choice.caption = std::string(kNatCitCaption) + key;
  choice.citationText = citationText;
  choice.contextDocument = natCitContextDocument(citationText, context, kind);
  // The pick file is written only when a temp folder was given; the chooser gets the same document
  // either way.
  if (!tempFolder_.empty()) {
    std::ofstream out(tempFolder_ + "/" + std::string(kNatCitPickFile), std::ios::binary | std::ios::trunc);
    out << choice.contextDocument;
  }
  return chooser_.Choose(choice);
}

}  // namespace lumora::references
