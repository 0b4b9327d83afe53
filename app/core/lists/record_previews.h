#pragma once
// RecordPreviews: the browse routines of the module lists. Each reads the
// list's current row and calls the window's display routines in one fixed
// order; rendering stays with the windows (list_windows.h).
//
// bibBrowse, only while the references window is live:
//  1. the record window's rich-text control lets go of Ref_doc when the
//     editor panel is hidden and that window exists;
//  2. Table_bib_main on the row's Ref_ID;
//  3. with the preview visible, the active page's work ("Live Preview",
//     "URL": the first address of Url or Global/web_empty.htm, "PDF",
//     "RichText" bound or unbound, "Related") and the tab captions "URL*",
//     "PDF*", "RichText*" (a non-PDF attachment keeps the PDF caption);
//  4. unless a skip-preview flag is set: Table_bib_main_scan on the row,
//     the formatted preview ("Formatted" active: the citation engine's four
//     working lists cleared first), ShowStatButtons, the hyperlink viewers;
//  5. "Toggle Mark" checked exactly for Ref_mark "X";
//  6. the labels and the inspector, or for an empty list the formatted
//     views, both hyperlink viewers and the labels cleared and the
//     inspector detached;
//  7. "Links (n)" or "Links" while Query_bib_link is open.
// The other routines run whatever the window-live flag says (their
// callers test it): noteBrowse, taskBrowse, chartBrowse (only while the
// charts window allows chart loading), catBrowse, linkBrowse,
// deletedBrowse and compBrowse.

#include <string>

#include "app/core/lists/list_windows.h"

namespace lumora {
class TDataSet;
class TField;
class TObject;
}  // namespace lumora

namespace lumora::core {

class RecordRules;
class TDataModule1;

class RecordPreviews {
 public:
  RecordPreviews(TDataModule1& module, RecordRules& rules, TListWindows windows);

  // Sets the data-change handlers of DataSource_match_note,
  // DataSource_note_main and DataSource_serial_d.
  void Bind();

  // Set while the references window formats through the clipboard or the
  // word-processor bridge (the import's flag is the data module's
  // ImportTarget.SkipPreview).
  bool FormattingSkipPreview = false;

  void bibBrowse();
  void noteBrowse();
  void taskBrowse();
  void chartBrowse();
  void catBrowse();
  void linkBrowse();
  void deletedBrowse();
  void compBrowse();

  void DataSource_match_noteDataChange(TObject* Sender, TField* Field);
  void DataSource_note_mainDataChange(TObject* Sender, TField* Field);
  void DataSource_serial_dDataChange(TObject* Sender, TField* Field);

  const TListWindows& Windows() const { return windows_; }

 private:
  // What differs between the module routines that share one shape.
  struct ModulePreview;
  void BrowseModule(const ModulePreview& module);
  void LinksCaption(IListWindow& window, TDataSet* links);
  bool Live(IListWindow* window) const;

  TDataModule1& module_;
  RecordRules& rules_;
  TListWindows windows_;
};

}  // namespace lumora::core
