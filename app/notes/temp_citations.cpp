/*
 * Builds temporary citation texts and the link rows that record cited references. genTempCit,
 * dragOutCitation and addLinkedRef read the symbol settings afresh and turn each reference still
 * in the store into a piece through Piece. They join the pieces with " / " between START and END.
 * genTempCit and addLinkedRef order the pieces through OrderedPieces, while dragOutCitation keeps
 * link row order. addTempCitAsLink writes both directions of the note-reference link. A missing
 * reference is counted in skipped instead of throwing.
 */
#include "app/notes/temp_citations.h"

#include <stdexcept>

#include "app/core/links/link_text.h"
#include "app/references/citetext/temp_citation_text.h"

namespace lumora::notes {

namespace {

references::CitedReference Cited(const Reference& ref) {
  references::CitedReference c;
  c.refId = ref.refId;
  c.authors = ref.authors;
  c.yearPub = ref.yearPub;
  c.title = ref.title;
  c.fileAs = ref.fileAs;
  c.categories = ref.categories;
  return c;
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) {
    if (!out.empty()) out += " / ";
    out += p;
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text holds NUM + Ref_ID as a whole number: "#1" is not found in
// "#12", so a note citing reference 12 does not count as citing 1.
bool CitesId(std::string_view text, const std::string& num, int refId) {
  // For example, NUM "#" and Ref_ID 1 give the probe "#1". In "see #12 and #1." the first hit is
  // followed by '2' and rejected; the second is followed by '.' and accepted.
  const std::string probe = num + std::to_string(refId);
  for (std::size_t at = text.find(probe); at != std::string_view::npos; at = text.find(probe, at + 1)) {
    const std::size_t after = at + probe.size();
    if (after >= text.size() || !IsDigit(text[after])) return true;
  }
  return false;
}

}  // namespace

std::string pagePiece(std::string_view description) {
  const std::size_t at = description.find('@');
  if (at == std::string_view::npos) return {};
  const std::size_t blank = description.find(' ', at);
  // For example, "pp @12-15 note" gives "@12-15 ", and "see @3", which has no blank after the "@",
  // runs to the end and gives "@3 ".
  return std::string(description.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at)) +
         " ";
}

std::string insertBeforeLastFour(std::string_view rtf, std::string_view text) {
  // A text shorter than four bytes gets the insertion at its very start.
  std::size_t at = rtf.size() >= 4 ? rtf.size() - 4 : 0;
  // Never split a UTF-8 sequence.
  while (at > 0 && (static_cast<unsigned char>(rtf[at]) & 0xC0) == 0x80) --at;
  std::string out(rtf.substr(0, at));
  out += text;
  out += ' ';
  out += rtf.substr(at);
  return out;
}

TempCitations::Symbols TempCitations::ReadSymbols() {
  Symbols s;
  s.start = settings_.read("startSymbol").value_or("");
  s.end = settings_.read("endSymbol").value_or("");
  s.num = settings_.read("numberSymbol").value_or("");
  s.order = settings_.read("multCitOrder").value_or("");
  return s;
}

std::string TempCitations::Piece(const Reference& ref, const Symbols& s, const std::string& page) const {
  std::string piece;
  // File_as is used only when the option is on and File_as is not empty. Otherwise, for example,
  // Year_pub "2001", NUM "#" and Ref_ID 7 give the first author + " 2001 #7".
  if (options_.useFileAs && !ref.fileAs.empty())
    piece = s.num + ref.fileAs;
  else
    piece = references::firstAuthor(ref.authors) + " " + ref.yearPub + " " + s.num + std::to_string(ref.refId);
  if (!page.empty()) piece = references::insertShootModifier(piece, s.num, page);
  return piece;
}

std::vector<std::string> TempCitations::OrderedPieces(
    const std::vector<std::pair<Reference, std::string>>& entries, const Symbols& s) const {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string key = references::multCitSortEntry(Cited(entries[i].first), s.order, i);
    key.insert(key.rfind('='), entries[i].second);
    keys.push_back(std::move(key));
  }
  // keys stays unsorted and lines up with entries by index, which lets each sorted key be matched
  // back to its reference and page piece.
  std::vector<std::string> sorted = keys;
  references::sortMultCitEntries(sorted);
  // Back from the sorted keys to their entries; equal keys take their
  // entries in turn.
  std::vector<bool> used(entries.size(), false);
  std::vector<std::string> pieces;
  for (const std::string& key : sorted) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (used[i] || keys[i] != key) continue;
      used[i] = true;
      pieces.push_back(Piece(entries[i].first, s, entries[i].second));
      break;
    }
  }
  return pieces;
}

CitationResult TempCitations::genTempCit(const std::vector<int>& selection) {
  CitationResult result;
  if (selection.empty()) return result;
  const Symbols s = ReadSymbols();
  std::vector<std::pair<Reference, std::string>> entries;
  for (int id : selection) {
    if (std::optional<Reference> ref = refs_.reference(id))
      entries.emplace_back(std::move(*ref), std::string());
    else
      ++result.skipped;
    if (selection.size() < 2) break;
  }
  // When every selected reference is missing, the text stays empty and skipped equals the number
  // of ids looked up.
  if (entries.empty()) return result;
  result.text = s.start + Join(OrderedPieces(entries, s)) + s.end;
  return result;
}

int TempCitations::addTempCitAsLink(int noteId, int refId, const std::string& relationship) {
  std::optional<FieldTexts> note = notes_.note(noteId);
  if (!note) throw std::runtime_error("Note " + std::to_string(noteId) + " not found");
  std::optional<Reference> ref = refs_.reference(refId);
  // A missing reference writes nothing and returns 0, while a missing note throws above.
  if (!ref) return 0;
  const std::string title = FieldText(*note, "Title");
  const std::string refText = core::ReferenceDisplayText(ref->authors, ref->yearPub, ref->refType, ref->title);
  int written = 0;
  auto write = [&](const std::string& from, int fromId, const std::string& fromRec, const std::string& to, int toId,
                   const std::string& toRec) {
    // The check looks only at from, fromId, to and toId, so an existing row in this direction with
    // another relationship also blocks the write.
    if (links_.exists(from, fromId, to, toId)) return;
    LinkRow row;
    row.from = from;
    row.fromId = fromId;
    row.fromRec = fromRec;
    row.to = to;
    row.toId = toId;
    row.toRec = toRec;
    row.relationship = relationship;
    links_.append(row);
    ++written;
  };
  // Each direction is checked on its own, so the result is 0, 1 or 2. When only one direction
  // exists, the call writes just the missing one.
  write("Reference", refId, refText, "Note", noteId, title);
  write("Note", noteId, title, "Reference", refId, refText);
  return written;
}

CitationResult TempCitations::dragOutCitation(int noteId) {
  CitationResult result;
  const Symbols s = ReadSymbols();
  std::vector<std::string> pieces;
  for (const LinkRow& link : links_.linksFrom("Note", noteId)) {
    if (link.deleted == "T" || link.relationship == "TempCit" || link.to != "Reference") continue;
    std::optional<Reference> ref = refs_.reference(link.toId);
    if (!ref) {
      ++result.skipped;
      continue;
    }
    // setCategories is called only when tagCategories changed the text, so a reference that is
    // already tagged is not posted again.
    if (options_.tagReference) {
      const std::string tagged = references::tagCategories(ref->categories, options_.tagCategory);
      if (tagged != ref->categories) refs_.setCategories(ref->refId, tagged);
    }
    pieces.push_back(Piece(*ref, s, pagePiece(link.description)));
  }
  if (!pieces.empty()) result.text = " " + s.start + Join(pieces) + s.end;
  return result;
}

CitationResult TempCitations::addLinkedRef(int noteId) {
  CitationResult result;
  std::vector<LinkRow> rows;
  for (LinkRow& link : links_.linksFrom("Note", noteId))
    if (link.to == "Reference") rows.push_back(std::move(link));
  if (rows.empty()) return result;
  const Symbols s = ReadSymbols();
  std::optional<FieldTexts> note = notes_.note(noteId);
  // A missing note gives empty text, so every linked reference counts as not yet cited.
  const std::string text = note ? FieldText(*note, "Note") : std::string();
  std::vector<std::pair<Reference, std::string>> entries;
  for (const LinkRow& link : rows) {
    std::optional<Reference> ref = refs_.reference(link.toId);
    if (!ref) {
      ++result.skipped;
      continue;
    }
    // A reference counts as cited by NUM + Ref_ID as a whole number, or by NUM + File_as anywhere
    // in the text, whatever the useFileAs option says.
    const bool cited = CitesId(text, s.num, ref->refId) ||
                       (!ref->fileAs.empty() && text.find(s.num + ref->fileAs) != std::string::npos);
    if (!cited) entries.emplace_back(std::move(*ref), pagePiece(link.description));
  }
  if (entries.empty()) return result;
  result.text = s.start + Join(OrderedPieces(entries, s)) + s.end;
  return result;
}

}  // namespace lumora::notes
