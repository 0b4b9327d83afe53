/*
 * Builds the temporary or LaTeX citation text for the current or selected references and hands it
 * over. Copy narrows the selection to one Ref_ID or keeps them all. CopyReferences reads the
 * symbols from settings and builds the one-reference or several-reference form with the
 * temp_citation_text functions, tagging each record it cites. HandOver then sets the clipboard and
 * writes the file. current_ keeps the last record read successfully, across calls, and stands in
 * whenever a later read fails.
 */
#include "app/references/citetext/temp_citation_copier.h"

#include <fstream>

#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"

namespace lumora::references {

ISelectionRows::~ISelectionRows() = default;
IReferenceRecords::~IReferenceRecords() = default;
ICategoryTagger::~ICategoryTagger() = default;
IClipboard::~IClipboard() = default;

TempCitationCopier::TempCitationCopier(TempCitationCopierParts parts, TempCitationWindowSettings window,
                                       std::string tempFolder)
    : parts_(parts), window_(std::move(window)), tempFolder_(std::move(tempFolder)) {}

// A failed read keeps the previous record. The result is empty only when no read has ever
// succeeded.
std::optional<CitedReference> TempCitationCopier::Position(long long refId) {
  if (std::optional<CitedReference> ref = parts_.records.Read(refId)) current_ = std::move(ref);
  return current_;
}

void TempCitationCopier::Tag(CitedReference& ref) {
  // With tagging on, the categories are posted even when tagCategories returns them unchanged. ref
  // is updated so the citation is built from the tagged record.
  if (!window_.tagCitedReferences) return;
  std::string tagged = tagCategories(ref.categories, window_.tagCategoryName);
  parts_.tagger.PostCategories(ref.refId, tagged);
  ref.categories = tagged;
}

std::string TempCitationCopier::Copy(bool latex, std::string_view prefix) {
  std::vector<long long> ids = parts_.selection.SelectedRefIds();
  // Zero or one selected row becomes a single Ref_ID: the current row when none is selected. Both
  // cases take the one-reference form, with the prefix.
  if (ids.size() <= 1) ids = {ids.empty() ? parts_.selection.CurrentRefId() : ids.front()};
  return CopyReferences(ids, latex, prefix);
}

std::string TempCitationCopier::CopyReferences(const std::vector<long long>& refIds, bool latex,
                                               std::string_view prefix) {
  TempCitationOptions options;
  const citation::SettingsStore& settings = parts_.settings;
  options.symbols.start = settings.Read(citation::kStartSymbolKey).value_or("");
  options.symbols.end = settings.Read(citation::kEndSymbolKey).value_or("");
  options.symbols.id = settings.Read(citation::kNumberSymbolKey).value_or("");
  options.useFileAs = window_.tagUsesFileAs;
  options.latexCitePrefix = window_.latexCitePrefix;
  std::string text;
  if (refIds.size() <= 1) {
    // An empty list reads Ref_ID 0.
    std::optional<CitedReference> ref = Position(refIds.empty() ? 0 : refIds.front());
    if (!ref) return {};
    Tag(*ref);
    text = latex ? singleLatexCitation(*ref, options, prefix) : singleTempCitation(*ref, options, prefix);
  } else {
    options.multCitOrder = settings.Read(kMultCitOrderKey).value_or("");
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < refIds.size(); ++i) {
      std::optional<CitedReference> ref = parts_.records.Read(refIds[i]);
      // A record that cannot be read sorts as a blank record under its own Ref_ID. Index i keeps
      // selection order for the default order.
      CitedReference row = ref.value_or(CitedReference{});
      row.refId = refIds[i];
      entries.push_back(multCitSortEntry(row, options.multCitOrder, i));
    }
    sortMultCitEntries(entries);
    std::vector<std::string> pieces;
    for (const std::string& entry : entries) {
      long long id = 0;
      try {
        // An entry whose ID text does not parse reads Ref_ID 0, which falls back to current_ like
        // any failed read.
        id = std::stoll(refIdOfSortEntry(entry));
      } catch (...) {
        id = 0;
      }
      std::optional<CitedReference> ref = Position(id);
      // Skipped only when no record has been read yet; otherwise a failed read repeats the
      // previous reference.
      if (!ref) continue;
      Tag(*ref);
      pieces.push_back(latex ? genBibTexKey(*ref) : multipleTempCitationPiece(*ref, options));
    }
    text = latex ? multipleLatexCitation(pieces, options) : multipleTempCitation(pieces, options);
  }
  HandOver(text);
  return text;
}

void TempCitationCopier::HandOver(const std::string& text) {
  parts_.clipboard.SetText(text);
  if (tempFolder_.empty()) return;
  // trunc replaces the previous file. Binary mode writes the "\r\n" as given. If the file cannot
  // be opened, nothing is written and the clipboard copy still stands.
  std::ofstream out(tempFolder_ + "/" + std::string(kTempCitFile), std::ios::binary | std::ios::trunc);
  out << text << "\r\n";
}

}  // namespace lumora::references
