#pragma once
// "Copy Temporary", "Cite for LaTeX" and the copies of the word-processor
// commands: the temporary citation (or LaTeX cite command) of the current
// or the selected references, built from their records, the cited
// references tagged with the tagging category when that is on, and the text
// put on the clipboard as plain text and written to temp\cjktempcit.txt
// (one line, UTF-8).
//
// One selected row (or none: the current row) gives the one-reference form
// with the selected-text prefix; two or more give the several-reference
// form in "multCitOrder" order, without the prefix. A selected row whose
// record cannot be read is built from the record read before it, as the
// references table stays where it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/references/citetext/temp_citation_text.h"

namespace lumora::citation {
class SettingsStore;
}

namespace lumora::references {

inline constexpr std::string_view kTempCitFile = "cjktempcit.txt";
inline constexpr std::string_view kMultCitOrderKey = "multCitOrder";

// The active view's list: its selected rows in selection order, and its
// current row.
class ISelectionRows {
 public:
  virtual ~ISelectionRows();
  virtual std::vector<long long> SelectedRefIds() = 0;
  virtual long long CurrentRefId() = 0;
};

// Table_bib_main: a reference's record by Ref_ID.
class IReferenceRecords {
 public:
  virtual ~IReferenceRecords();
  virtual std::optional<CitedReference> Read(long long refId) = 0;
};

// Posts a cited reference's new Categories (its before-post handler writes
// blanks inside category names as "_").
class ICategoryTagger {
 public:
  virtual ~ICategoryTagger();
  virtual void PostCategories(long long refId, const std::string& categories) = 0;
};

class IClipboard {
 public:
  virtual ~IClipboard();
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() = 0;
};

// The window state read when the references window is created.
struct TempCitationWindowSettings {
  bool tagCitedReferences = false;  // "tag reference for tempcit" = "yes"
  std::string tagCategoryName;      // "category for tagging tempcit"
  std::string latexCitePrefix;      // "cite for latex prefix"
  bool tagUsesFileAs = false;       // "format use file_as" = "yes"
};

struct TempCitationCopierParts {
  ISelectionRows& selection;
  IReferenceRecords& records;
  const citation::SettingsStore& settings;
  ICategoryTagger& tagger;
  IClipboard& clipboard;
};

class TempCitationCopier {
 public:
  // tempFolder: the installation's temp folder (empty: no file written).
  TempCitationCopier(TempCitationCopierParts parts, TempCitationWindowSettings window, std::string tempFolder);

  // menu_edit_copyTagClick: the text of the current or selected references.
  std::string Copy(bool latex, std::string_view prefix = {});
  // The same for given Ref_IDs in selection order (a search's one hit).
  std::string CopyReferences(const std::vector<long long>& refIds, bool latex, std::string_view prefix = {});

  TempCitationWindowSettings& Window() { return window_; }

 private:
  std::optional<CitedReference> Position(long long refId);
  void Tag(CitedReference& ref);
  void HandOver(const std::string& text);

  TempCitationCopierParts parts_;
  TempCitationWindowSettings window_;
  std::string tempFolder_;
  std::optional<CitedReference> current_;
};

}  // namespace lumora::references
