/*
 * Turns each collected tagged record into one stored record. postFldRec calls PostRecord, which
 * clears pending_, starts a row through the sink, runs MapField over the fields in order, then
 * picks the sub-filter by Ref_type and calls Complete. A type that another sub-filter matches
 * makes the engine parse the raw lines again, and PostRecord runs once more with reparsed set.
 * MapField sends plain values, or the pieces ParseSequence cuts from complex ones, to Assign.
 * Assign appends to the row or holds year, page, number and date values in pending_ until Complete
 * converts them, duplicate-checks the row and hands it to the sink.
 */
#include "app/importexport/field_posting.h"

#include <set>

#include "app/importexport/duplicate_check.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "app/importexport/record_sink.h"
#include "app/importexport/replace_rules.h"
#include "platform/data/utf8_text.h"

namespace lumora::importexport {

namespace {

constexpr std::string_view kOr = "^[OR]^";
constexpr std::string_view kNumberToken = "^[number]^";
constexpr std::string_view kMonthToken = "^[month]^";
constexpr std::string_view kExcludedText = "Excluded Text";

// Every byte up to the space counts as blank, control characters included; the unsigned cast keeps
// UTF-8 bytes from 0x80 up out, so Trim never cuts into a multibyte character.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool SameIgnoringCase(std::string_view a, std::string_view b) { return SameLowerCased(a, b); }

// Always returns at least one element: "A^[OR]^B" gives {"A", "B"}, "A^[OR]^" gives {"A", ""} and
// an empty text gives {""}. The separator must not be empty, or find keeps returning the same
// place and the loop never ends; only kOr is passed here.
std::vector<std::string> SplitAt(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t at = s.find(separator);
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + separator.size());
  }
}

// Characters (code points) of UTF-8 text, positions from 1.
int Chars(std::string_view s) { return static_cast<int>(Utf8CodePointCount(s)); }

// Byte offset of a 1-based character position: position 1 or less is byte 0, and a position past
// the end is clamped to the size. In "añb" position 3 is byte 3, since ñ takes two bytes.
std::size_t ByteAt(std::string_view s, int position) {
  if (position <= 1) return 0;
  return std::min(s.size(), Utf8OffsetOfCodePoint(s, static_cast<std::size_t>(position - 1)));
}

// count characters from position (from 1).
std::string Sub(std::string_view s, int position, int count) {
  if (count <= 0) return {};
  const std::size_t from = ByteAt(s, position);
  const std::size_t to = ByteAt(s, position + count);
  return std::string(s.substr(from, to - from));
}

std::string From(std::string_view s, int position) { return std::string(s.substr(ByteAt(s, position))); }

void Erase(std::string& s, int position, int count) {
  if (count <= 0) return;
  const std::size_t from = ByteAt(s, position);
  const std::size_t to = ByteAt(s, position + count);
  s.erase(from, to - from);
}

// The text between open and close when both stand in this order.
std::string Between(std::string_view s, std::string_view open, std::string_view close) {
  const std::size_t a = s.find(open);
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find(close, a + open.size());
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(a + open.size(), b - a - open.size()));
}

// Where an ID text stands in a value: the number and month tokens through
// checkNumber and checkMonth, any other text through posRE.
int FindId(ImportState& state, std::string_view id, std::string_view value) {
  if (id.empty()) return 0;
  if (Contains(id, kNumberToken)) return checkNumber(id, value);
  if (Contains(id, kMonthToken)) return checkMonth(id, value);
  return state.posRE(id, value);
}

// The length of an ID text at its match in the value.
int IdLength(ImportState& state, std::string_view id, std::string_view value) {
  if (id.empty()) return 0;
  state.posRE(id, value);  // the last input of an expression
  return state.lengthRE(id);
}

// S or E of an ID text with "^[OR]^" alternatives: the first non-empty
// alternative found gives the position and becomes the ID text; an empty
// alternative met first gives emptyPosition and an empty ID text; none
// found, the position of the last alternative.
int FindAlternative(ImportState& state, std::string& id, std::string_view value, int emptyPosition) {
  // When no alternative is found, the ID text keeps its "^[OR]^" form and the result comes from
  // searching the last alternative once more.
  const std::vector<std::string> alternatives = SplitAt(id, kOr);
  for (const std::string& alternative : alternatives) {
    if (alternative.empty()) {
      id.clear();
      return emptyPosition;
    }
    if (const int at = FindId(state, alternative, value); at > 0) {
      id = alternative;
      return at;
    }
  }
  return FindId(state, alternatives.back(), value);
}

// Assign holds back the values of these columns for Complete, where they pass through
// checkPostInteger or returnRightDate; a later value for one of them replaces the earlier one
// instead of being appended.
const std::set<std::string>& PendingColumns() {
  static const std::set<std::string> columns = {"year_pub",     "page_start",   "page_end",      "custom_number",
                                                "date_pub",     "date_created", "date_modified", "custom_date"};
  return columns;
}

bool IsAuthorColumn(std::string_view c) {
  return c == "authors" || c == "sec_authors" || c == "tert_authors" || c == "quat_authors";
}

}  // namespace

// v is the working copy. Each cut removes an item's before text and piece from it, so every item
// is searched in what the earlier items left, and the after text stays for the next item's before
// text. Example: v is "Smith 2001, 12", bp is empty (S 1, Lb 0) and ap "," is found at 11; the
// piece is characters 1 to 10, "Smith 2001", and v becomes ", 12".
std::vector<SequencePiece> ParseSequence(ImportState& state, const std::vector<SequenceItem>& items,
                                         std::string_view value,
                                         const std::function<std::string(std::string_view)>& columnOf) {
  std::vector<SequencePiece> out;
  std::string v(value);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SequenceItem& item = items[i];
    const bool last = i + 1 == items.size();
    const std::string column = columnOf(item.name);
    const std::string before = v;

    // Start and before length.
    // Annotations take no part in finding.
    std::string bp = checkRemoveInstTxt(item.bp);
    int s = 0;
    if (bp.empty())
      s = 1;
    else if (Contains(bp, kOr))
      s = FindAlternative(state, bp, v, 1);
    else
      s = FindId(state, bp, v);
    // When bp was not found, Lb is its character count; no cut uses it then, since an S below 1
    // skips the cut.
    const int lb = s >= 1 ? IdLength(state, bp, v) : Chars(bp);

    // End.
    std::string ap = checkRemoveInstTxt(item.ap);
    // One past the last character, so an empty after text lets the piece run to the end of the
    // value.
    const int end = Chars(v) + 1;
    int e = 0;
    if (ap.empty())
      e = end;
    else if (Contains(ap, kOr))
      e = FindAlternative(state, ap, v, end);
    else
      e = FindId(state, ap, v);

    // The cut.
    std::string piece;
    // The piece starts after the before text and stops before E. The erase takes the before text
    // too but leaves the after text at E in v.
    const auto cut = [&](int to) {
      piece = Sub(v, s + lb, to - s - lb);
      Erase(v, s, to - s);
    };
    if (s < 1 || e < 1) {
      // Nothing to cut; the value stays.
    } else if (s + lb <= e) {
      cut(e);
    } else {
      // The after text stands before the end of the before text: it is
      // looked for again behind the before text.
      const std::string rest = From(v, s + lb);
      // again counts from 1 inside rest, which starts at S + Lb, so the absolute end is S + Lb - 1
      // + again. With S 1, Lb 5 and again 3 the cut ends at 8, and the piece is characters 6 and
      // 7.
      const int again = ap.empty() ? 0 : FindId(state, ap, rest);
      if (again > 0) {
        cut(s + lb - 1 + again);
      } else if (last) {
        // Only the last item takes the whole rest when its after text does not follow; v is
        // cleared from S to its end, which is Chars(v) - S + 1 characters.
        piece = rest;
        Erase(v, s, Chars(v) - s + 1);
      }
      // Otherwise the piece is empty and the value keeps its text.
    }

    // Annotations of the item's detail around the piece.
    const std::string detail = item.bp + item.ap;
    // The annotations come from the raw bp and ap, before checkRemoveInstTxt stripped them.
    // Between takes the first "<[...]>" and the first "[<...>]" of the joined text, so a second
    // one is ignored.
    piece = Between(detail, "<[", "]>") + piece + Between(detail, "[<", ">]");

    // A start page whose after text is missing: the digits after the
    // before text.
    if (column == "page_start" && s >= 1 && e == 0 && !ap.empty()) {
      // E is 0 when the after text was given but not found, so no cut happened. Only ASCII digits
      // are taken, and they replace the piece, annotations included. With before text "p. " and
      // the value "p. 45-50", the piece is "45", and both the before text and the digits leave v.
      const std::string tail = From(v, s + lb);
      std::size_t n = 0;
      while (n < tail.size() && tail[n] >= '0' && tail[n] <= '9') ++n;
      piece = tail.substr(0, n);
      if (n > 0) Erase(v, s, lb + static_cast<int>(n));
    }

    // A keywords item gives the value back whole, so the items after it are cut from the same text
    // as if keywords had not been cut.
    if (column == "keywords") v = before;
    out.push_back({item.name, std::move(piece)});
  }
  return out;
}

// The exact comparison is against the text as written, not upper-cased: the matching text "Book"
// accepts only the type "Book", not "BOOK". Any other text is a posRE pattern that matches
// wherever posRE finds it in the type.
bool RefTypeMatches(ImportState& state, std::string_view matchingText, std::string_view typeText) {
  const auto one = [&](std::string_view text) {
    const std::string upper = Utf8UpperCase(text);
    if (upper == "BOOK" || upper == "ARTICLE") return typeText == text;
    return state.posRE(text, typeText) > 0;
  };
  if (!Contains(matchingText, kOr)) return one(matchingText);
  for (const std::string& alternative : SplitAt(matchingText, kOr))
    if (one(alternative)) return true;
  return false;
}

bool FieldPosting::NotToImport(const ImportRunContext& context, std::string_view field) const {
  for (const std::string& name : context.fieldsNotToImport)
    if (SameIgnoringCase(name, field)) return true;
  return false;
}

void FieldPosting::Assign(TaggedImport& engine, MemoryImportRecord& row, const std::string& column,
                          std::string value) {
  // Held values are stored even when empty, so an empty later piece for such a column wipes out an
  // earlier one.
  if (PendingColumns().count(column)) {
    pending_[column] = std::move(value);
    return;
  }
  if (value.empty()) return;
  const TypeCodes& codes = engine.CurrentFilter().codes;
  const std::string existing = row.Get(column);
  if (IsAuthorColumn(column)) {
    // An author value that returnRightAuthors reduces to nothing leaves the column as it was.
    const std::string authors = returnRightAuthors(engine.State(), codes, row, value);
    if (!authors.empty()) row.Set(column, existing.empty() ? authors : existing + "; " + authors);
    return;
  }
  // A title ending in "." replaces what the column holds instead of being appended; a title
  // without it is joined after a blank by the last branch.
  if (column == "title" && value.back() == '.') {
    value.pop_back();
    row.Set(column, value);
    return;
  }
  if (column == "keywords") {
    const std::string keywords = returnRightKeywords(codes, value);
    row.Set(column, existing.empty() ? keywords : existing + "; " + keywords);
    return;
  }
  if (column == "categories") {
    // Only the first categories value is normalised; later ones are appended after "; " as they
    // came.
    row.Set(column, existing.empty() ? returnRightKeywords(codes, value) : existing + "; " + value);
    return;
  }
  if (column == "attachment") {
    row.Set(column, existing.empty() ? value : existing + "; " + value);
    return;
  }
  row.Set(column, existing.empty() ? value : existing + " " + value);
}

void FieldPosting::MapField(TaggedImport& engine, const CollectedField& field, MemoryImportRecord& row) {
  ImportState& state = engine.State();
  const ImportRunContext& context = engine.Context();
  // The annotations are added before the replace rules run, so the rules see them; the rules are
  // picked by the tag with its instruction text removed.
  std::string value =
      Between(field.tag, "<[", "]>") + field.value + Between(field.tag, "[<", ">]");
  value = Trim(repRemLineTag(state, engine.Rules(), checkRemoveInstTxt(field.tag), std::move(value)));
  const auto columnOf = [&engine](std::string_view name) { return engine.returnTabFldName(name); };
  // Clearing also drops a pending value, so a field not to import leaves nothing for Complete to
  // write back.
  const auto clear = [&](const std::string& column) {
    row.Set(column, "");
    pending_.erase(column);
  };

  if (!field.complex) {
    if (value.empty() || field.field == kExcludeTaggedField) return;
    if (NotToImport(context, field.field))
      clear(columnOf(field.field));
    else
      Assign(engine, row, columnOf(field.field), std::move(value));
    return;
  }
  if (value.empty()) return;
  const ComplexKey* key = nullptr;
  // The exact key is tried first, then a case-insensitive match. Neither loop breaks, so among
  // duplicate keys the last one in the list is used.
  for (const ComplexKey& k : engine.ComplexKeys())
    if (k.key == field.tag) key = &k;
  if (!key)
    for (const ComplexKey& k : engine.ComplexKeys())
      if (SameIgnoringCase(k.key, field.tag)) key = &k;
  if (!key) return;
  // Pieces take the same not-to-import and Assign path as plain fields, but empty pieces are not
  // skipped here.
  for (SequencePiece& p : ParseSequence(state, key->items, value, columnOf)) {
    if (p.item == kExcludedText) continue;
    if (NotToImport(context, p.item))
      clear(columnOf(p.item));
    else
      Assign(engine, row, columnOf(p.item), std::move(p.piece));
  }
}

void FieldPosting::Complete(TaggedImport& engine, MemoryImportRecord& row, bool journalFill) {
  ImportState& state = engine.State();
  const ImportRunContext& context = engine.Context();
  const TypeCodes& codes = engine.CurrentFilter().codes;
  // pending_[] inserts an empty value for a column the record never gave, so each call gets a
  // string. The references taken below stay valid because std::map keeps its elements in place
  // while other keys are inserted.
  row.Set("Year_pub", checkPostInteger(state, row, pending_["year_pub"], "Year"));
  // The pages are set before the journal fill and before fixEndPage, so fixEndPage sees them in
  // the row.
  row.Set("Page_start", pending_["page_start"]);
  row.Set("Page_end", pending_["page_end"]);
  if (journalFill && row.Get("Ref_type") == "Journal Article" && Contains(engine.CurrentFilter().impType, "RIS") &&
      row.Get("Sec_title").empty()) {
    // Tert_title is used before Quat_title, and only while Sec_title is still empty.
    if (const std::string tert = row.Get("Tert_title"); !tert.empty())
      row.Set("Sec_title", returnRightJournal(tert));
    else if (const std::string quat = row.Get("Quat_title"); !quat.empty())
      row.Set("Sec_title", returnRightJournal(quat));
  }
  fixEndPage(state, row);
  row.Set("Custom_number", checkPostInteger(state, row, pending_["custom_number"], "Custom Number"));
  if (const std::string& p = pending_["date_pub"]; !p.empty())
    row.Set("Date_pub", returnRightDate(state, codes, row, p, true));
  if (const std::string& p = pending_["date_modified"]; !p.empty())
    row.Set("Date_modified", returnRightDate(state, codes, row, p, false));
  if (const std::string& p = pending_["custom_date"]; !p.empty())
    row.Set("Custom_date", returnRightDate(state, codes, row, p, false));
  // Date_created is always written: the record's own date, else the run's date text, or empty in
  // web mode.
  const std::string& created = pending_["date_created"];
  row.Set("Date_created", !created.empty() ? returnRightDate(state, codes, row, created, false)
                                           : (context.web ? std::string() : context.createdDate));
  // The field rules run after every column, converted ones included, is set, and before the
  // duplicate check sees the row.
  repRemLineFld(state, engine.Rules(), row);
  checkDupThenPost(state, context, row, sink_);
  last_ = row;
}

void FieldPosting::postFldRec(TaggedImport& engine, CollectedRecord& record) {
  try {
    PostRecord(engine, record, false);
  } catch (const ImportStopError&) {
    throw;
  } catch (const std::exception& e) {
    // The record is stored whole or not at all: the run ends at it, naming
    // the line where it began.
    std::string what = e.what();
    if (!what.empty() && what.back() == '.') what.pop_back();
    throw ImportStopError(engine.Context().filePath + ":" + std::to_string(record.line) + ": " + what +
                          "; the import stopped.");
  }
}

void FieldPosting::PostRecord(TaggedImport& engine, CollectedRecord& record, bool reparsed) {
  ImportState& state = engine.State();
  const ImportRunContext& context = engine.Context();
  // pending_ is cleared on each call, the recursive re-parse included, so no held value carries
  // over from another record or from the first parse.
  pending_.clear();
  MemoryImportRecord row;
  sink_.StartRecord(row);
  // The run's keywords and categories go in first, so mapped keywords and categories are appended
  // after them.
  if (!context.web) {
    if (!context.keywords.empty()) row.Set("Keywords", context.keywords);
    if (!context.categories.empty()) row.Set("Categories", context.categories);
  }
  for (const CollectedField& field : record.fields) MapField(engine, field, row);

  const std::string type = row.Get("Ref_type");
  if (RefTypeMatches(state, engine.CurrentSubFilter().refTypeTag, type)) {
    row.Set("Ref_type", engine.CurrentSubFilter().refType);
    Complete(engine, row, true);
    return;
  }
  // A type made only of blanks counts as none. The default sub-filter stays current for the
  // records that follow.
  if (Trim(type).empty()) {
    engine.UseDefaultSubFilter();
    row.Set("Ref_type", engine.CurrentSubFilter().refType);
    Complete(engine, row, false);
    return;
  }
  // reparsed limits the re-parse to one round: on the second pass a type that still does not match
  // falls through to the default.
  if (!reparsed) {
    const std::vector<SubFilterDef> subs = engine.CurrentFilter().subFilters;
    for (const SubFilterDef& sub : subs) {
      if (!RefTypeMatches(state, sub.refTypeTag, type)) continue;
      engine.UseSubFilter(sub.refType);
      // The fields are replaced by a parse of the raw lines with the new sub-filter's map, and the
      // record starts over with a fresh row.
      record.fields = engine.reParseRec(record.rawLines);
      PostRecord(engine, record, true);
      return;
    }
  }
  engine.UseDefaultSubFilter();
  // An empty defRefType falls back to the default sub-filter's type.
  const std::string& defRefType = engine.CurrentFilter().defRefType;
  row.Set("Ref_type", !defRefType.empty() ? defRefType : engine.CurrentSubFilter().refType);
  Complete(engine, row, false);
}

}  // namespace lumora::importexport
