/*
 * Refreshes each module list window's header labels, preview pages, hyperlink viewers and Links
 * tab caption from the list's current row. bibBrowse moves Table_bib_main and Table_bib_main_scan
 * to the row's key and reads the whole record from there. The other routines do their own
 * preparation and then hand a ModulePreview to BrowseModule, which reads labels straight from the
 * list. Bind connects three data-source change handlers that keep the note table, the note editor
 * and the serial labels in step. The helpers treat a null or closed dataset as empty, so reads
 * give "" and positioning gives false instead of touching it.
 */
#include "app/core/lists/record_previews.h"

#include <string>

#include "app/core/datamodule/data_module.h"
#include "app/core/lists/list_sql.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/sys/install_paths.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

namespace {

// Joins key and folder in the ID label; key 12 with folder Inbox gives "12   :  Inbox".
constexpr const char* kIdSeparator = "   :  ";
// Separates a date from the user name in the Created and Modified labels.
constexpr const char* kLabelGap = "     ";
// An explorer pane this narrow is collapsed: its hyperlink page is not
// seen.
constexpr int kCollapsedExplorerWidth = 27;

// A null, closed or empty list all count as no rows, and the routines then clear the labels
// instead of filling them.
bool HasRows(TDataSet* list) { return list != nullptr && list->Active() && !list->IsEmpty(); }

// A field's text, "" when the dataset is closed or has no such field.
std::string Value(TDataSet* data, const char* field) {
  if (data == nullptr || !data->Active()) return {};
  TField* f = data->FindField(field);
  return f == nullptr ? std::string() : f->AsString();
}

// Hyperlinks show in three cases: the explorer is wider than 27 and shows exactly searchPage; the
// routine allows the read-only page and it is active in a visible preview; or the routine allows
// the bottom panel and it is visible. A width of exactly 27 fails the first test. The page text
// must match exactly, so "Search " with a trailing space differs from "Search".
bool ShowsHyperlinks(const TPreviewState& state, const char* searchPage, bool readOnlyPage, bool bottomPanel) {
  if (state.ExplorerWidth > kCollapsedExplorerWidth && state.ExplorerPage == searchPage) return true;
  if (readOnlyPage && state.PreviewVisible && state.ActivePage == "Read Only") return true;
  return bottomPanel && state.BottomPanelVisible;
}

// Positions a keyed table on a key value; false when it is closed or the
// key is missing.
bool FindKeyIn(molvex::TMolvexTable* table, const std::string& key) {
  // The empty check must come first because std::stoi throws on an empty string. A key that is not
  // numeric still makes std::stoi throw.
  if (table == nullptr || !table->Active() || key.empty()) return false;
  return table->FindKey({Variant(std::stoi(key))});
}

// Has the same guards as FindKeyIn, but searches by a named field instead of the table's key
// index.
bool LocateIn(TDataSet* table, const char* field, const std::string& key) {
  if (table == nullptr || !table->Active() || key.empty()) return false;
  return table->Locate(field, Variant(std::stoi(key)), 0);
}

}  // namespace

// Fields are set by aggregate initialisation in declaration order, so callers pass them by
// position. A null Links leaves the tab caption as it is.
struct RecordPreviews::ModulePreview {
  // KeyAndFolder gives "key   :  folder" and Key gives the bare key (links list). RecordFolder
  // takes Rec_folder and also switches the Modified label to the deletion date and user (deleted
  // list).
  enum class IdLabel { KeyAndFolder, Key, RecordFolder };
  IListWindow* Window;
  TDataSet* List;
  const char* KeyField;
  const char* TypeField;
  const char* SearchPage;
  bool ReadOnlyPage;
  bool BottomPanel;
  TDataSet* Links;
  IdLabel Id = IdLabel::KeyAndFolder;
};

// The module and rules are held by reference, so they must outlive this object. The window set is
// copied.
RecordPreviews::RecordPreviews(TDataModule1& module, RecordRules& rules, TListWindows windows)
    : module_(module), rules_(rules), windows_(windows) {}

// Each lambda captures this, so the object must stay alive as long as these data sources can fire.
void RecordPreviews::Bind() {
  TDataModule1& m = module_;
  m.DataSource_match_note->OnDataChange = [this](TObject* s, TField* f) { DataSource_match_noteDataChange(s, f); };
  m.DataSource_note_main->OnDataChange = [this](TObject* s, TField* f) { DataSource_note_mainDataChange(s, f); };
  m.DataSource_serial_d->OnDataChange = [this](TObject* s, TField* f) { DataSource_serial_dDataChange(s, f); };
}

bool RecordPreviews::Live(IListWindow* window) const { return window != nullptr && window->ListValues().WindowLive; }

// Nothing changes when the dataset is null or closed. An empty dataset is counted as 0 ("Links"),
// so two rows give "Links (2)".
void RecordPreviews::LinksCaption(IListWindow& window, TDataSet* links) {
  if (links == nullptr || !links->Active()) return;
  window.SetLinksCaption(LinksTabCaption(links->IsEmpty() ? 0 : links->RecordCount()));
}

void RecordPreviews::bibBrowse() {
  TDataModule1& m = module_;
  IReferencesList* window = windows_.Main;
  IReferencesWindow* values = m.Config().Windows.Main;
  // Both the list and its configuration window must exist, and the configuration's WindowLive flag
  // must be set. Otherwise nothing is refreshed, not even the mark toggle or the labels.
  if (window == nullptr || values == nullptr || !values->Values().WindowLive) return;
  const TReferencesPanes panes = window->Panes();
  const TPreviewState preview = window->Preview();
  const bool rows = HasRows(m.Query_bib);
  // With no rows refID is "", so FindKeyIn returns false and every read from record below yields
  // "".
  const std::string refID = rows ? Value(m.Query_bib, "Ref_ID") : std::string();

  if (panes.EditorPanelHidden && panes.RecordWindowExists) window->DetachRecordWindowDoc();
  // The list holds only the key and grid columns; the preview reads the
  // whole record from Table_bib_main.
  const bool positioned = FindKeyIn(m.Table_bib_main, refID);
  // A key missing from the table gives a null record. The preview then shows blanks instead of
  // whatever row the table was on before.
  TDataSet* record = positioned ? m.Table_bib_main : nullptr;

  if (preview.PreviewVisible) {
    const std::string& page = preview.ActivePage;
    const std::string url = Value(record, "Url");
    const std::string attachment = Value(record, "Attachment");
    // The page checks are separate ifs, but only one can match the active page.
    if (page == "Live Preview") window->PrevRecLabelChange();
    if (page == "URL")
      window->ShowUrlPage(!url.empty() ? FirstUrl(url) : m.Config().Paths->ProgramFile("Global/web_empty.htm"));
    if (page == "PDF" && panes.PdfViewerAvailable) window->loadPrevPdf();
    // Called on every browse: it binds only on the RichText page and unbinds on any other.
    window->BindRichTextPreview(page == "RichText");
    // The captions are refreshed whatever page is active, so the "*" marks follow the row even on
    // hidden tabs.
    window->SetPageCaption("URL", url.empty() ? "URL" : "URL*");
    // PdfTabCaption gives nothing for a non-PDF attachment, so the previous PDF caption stays.
    if (const auto caption = PdfTabCaption(attachment)) window->SetPageCaption("PDF", *caption);
    window->SetPageCaption("RichText", Value(record, "Ref_doc").empty() ? "RichText" : "RichText*");
    if (page == "Related") window->Action_gRelatedExecute();
  }

  // Both the import flag and FormattingSkipPreview must be false. Either one skips the scan table,
  // the formatted views and the hyperlinks.
  if (!m.ImportTarget.SkipPreview && !FormattingSkipPreview) {
    // The scan table is moved even when no preview is visible, and its result is not checked.
    FindKeyIn(m.Table_bib_main_scan, refID);
    if (preview.PreviewVisible && preview.ActivePage == "Formatted") {
      // The scan window may not exist, so its lists are cleared only when it is present.
      if (m.Config().Windows.ScanRtf) m.Config().Windows.ScanRtf->ClearRecordLists();
      window->formatPrepSingle();
      window->ClearDisplayLists();
      window->mainDisplayRTF();
      window->mainDisplayRtfCit();
    }
    window->ShowStatButtons();
    if (ShowsHyperlinks(preview, "Search ", true, false)) {
      window->ShowHypLnks();
      window->DispHypLnks("WPRichText_refHypLnks");
      window->DispHypLnks("WPRichText_fastSrch");
    }
  }

  // Reads Ref_mark from the list row, not the table, so the toggle works even when the table
  // lookup failed.
  window->SetToggleMarkChecked(rows && Value(m.Query_bib, "Ref_mark") == "X");

  if (rows) {
    // The labels come from record, so a row whose key is missing from Table_bib_main shows "refID
    // :  " and blank texts.
    window->SetHeaderLabels({refID + kIdSeparator + Value(record, "Folder"), Value(record, "Ref_type"),
                             Value(record, "Date_created") + kLabelGap + Value(record, "Created_by"),
                             Value(record, "Date_modified") + kLabelGap + Value(record, "Modified_by")});
    // A 12-pixel margin is kept after the type label: header 400 wide, label at 100, gives width
    // 288.
    window->SetTypeLabelWidth(panes.HeaderWidth - panes.TypeLabelLeft - 12);
    window->AttachInspector(true);
  } else {
    window->ClearFormattedViews();
    window->ClearHypLnkViewers();
    window->ClearHeaderLabels();
    window->AttachInspector(false);
  }
  LinksCaption(*window, m.Query_bib_link);
}

// Unlike bibBrowse, every label is read from the list row itself. p.Window is dereferenced
// unchecked, so each caller tests it for null first.
void RecordPreviews::BrowseModule(const ModulePreview& p) {
  IListWindow& window = *p.Window;
  if (HasRows(p.List)) {
    TRecordLabels labels;
    const std::string key = Value(p.List, p.KeyField);
    switch (p.Id) {
      case ModulePreview::IdLabel::KeyAndFolder: labels.ID = key + kIdSeparator + Value(p.List, "Folder"); break;
      case ModulePreview::IdLabel::Key: labels.ID = key; break;
      case ModulePreview::IdLabel::RecordFolder: labels.ID = Value(p.List, "Rec_folder"); break;
    }
    labels.Type = Value(p.List, p.TypeField);
    labels.Created = Value(p.List, "Date_created") + kLabelGap + Value(p.List, "Created_by");
    // In RecordFolder mode the second date line shows who deleted the record and when, not the
    // last change.
    labels.Modified = p.Id == ModulePreview::IdLabel::RecordFolder
                          ? Value(p.List, "Date_deleted") + kLabelGap + Value(p.List, "Deleted_by")
                          : Value(p.List, "Date_modified") + kLabelGap + Value(p.List, "Modified_by");
    window.SetHeaderLabels(labels);
  } else {
    window.ClearHeaderLabels();
  }
  // Takes the window's own preview state, with this module's page name and options.
  if (ShowsHyperlinks(window.Preview(), p.SearchPage, p.ReadOnlyPage, p.BottomPanel)) {
    window.ShowHypLnks();
    window.DispHypLnks("");
  }
  // The link and deleted lists pass null here, so their Links caption is never touched.
  LinksCaption(window, p.Links);
}

void RecordPreviews::noteBrowse() {
  TDataModule1& m = module_;
  if (windows_.Note == nullptr) return;
  const bool rows = HasRows(m.Query_note);
  // FindKeyIn is reached only when the list has rows, so an empty list never moves
  // Table_note_main.
  const bool positioned = rows && FindKeyIn(m.Table_note_main, Value(m.Query_note, "Note_ID"));
  // The editor's data source is disabled for an empty list, so the rich-text control is detached
  // from the table.
  m.DataSource_note_main->SetEnabled(rows);
  if (windows_.Frame) windows_.Frame->moveWpCursorHome("DBWPRichText_note");
  // The list leaves out Attachment and Web_url; the editable table has them.
  TDataSet* record = positioned ? m.Table_note_main : nullptr;
  // True when either field has text; with no positioned record both reads are "" and the web page
  // is hidden.
  const bool capture = !Value(record, "Attachment").empty() || !Value(record, "Web_url").empty();
  windows_.Note->SetWebCapturePage(capture);
  if (capture) windows_.Note->loadNoteWeb();
  // The note list uses "Search " with a trailing space, the same as the references list; the other
  // modules pass "Search".
  BrowseModule({windows_.Note, m.Query_note, "Note_ID", "Note_type", "Search ", true, false, m.Query_note_link});
}

void RecordPreviews::taskBrowse() {
  TDataModule1& m = module_;
  if (windows_.Task == nullptr) return;
  BrowseModule({windows_.Task, m.Query_task, "Task_ID", "Task_type", "Search", true, false, m.Query_task_link});
}

void RecordPreviews::catBrowse() {
  TDataModule1& m = module_;
  if (windows_.Cat == nullptr) return;
  std::string filter = windows_.Cat->getCatLinkFiltTxt();
  // The window builds " AND Link_to <> '...'" per kind switched off; as a
  // filter of its own the text starts without the joining AND.
  if (filter.rfind(" AND ", 0) == 0) filter.erase(0, 5);
  TDataSet* links = m.Query_cat_link;
  links->SetFilter(filter);
  // Empty text turns filtering off instead of applying an empty filter.
  links->SetFilteredValue(!filter.empty());
  BrowseModule({windows_.Cat, m.Query_cat, "Category_ID", "Cat_type", "Search", true, false, m.Query_cat_link});
  // Runs after BrowseModule, so the labels and Links caption are set before the category record is
  // shown.
  windows_.Cat->showCatRec();
}

void RecordPreviews::chartBrowse() {
  TDataModule1& m = module_;
  IListWindow* window = windows_.Chart;
  // Nothing is done while the charts window refuses chart loading, so the labels stay as they
  // were.
  if (window == nullptr || !window->ChartLoadingAllowed()) return;
  const bool rows = HasRows(m.Query_chart);
  window->SetChartFileActions(rows);
  window->BeginChartUpdate();
  // EndChartUpdate must pair with BeginChartUpdate. If any step throws, the catch ends the update
  // before rethrowing, so the window is not left inside an update.
  try {
    window->ClearChart();
    // A missing Chart field or a null drawing leaves the chart just cleared.
    TField* drawing = rows ? m.Query_chart->FindField("Chart") : nullptr;
    if (drawing != nullptr && !drawing->IsNull()) window->LoadChart(drawing->AsString());
    if (rows) window->SetChartColor(m.Query_chart->FieldByName("Bk_color")->AsInteger());
  } catch (...) {
    window->EndChartUpdate();
    throw;
  }
  window->EndChartUpdate();
  window->ClearChartNotes();
  BrowseModule({window, m.Query_chart, "Chart_ID", "Chart_type", "Search", false, false, m.Query_chart_link});
}

void RecordPreviews::linkBrowse() {
  TDataModule1& m = module_;
  if (windows_.Link == nullptr) return;
  BrowseModule({windows_.Link, m.Query_link, "Link_ID", "Link_relationship", "Search", true, false, nullptr,
                ModulePreview::IdLabel::Key});
}

void RecordPreviews::deletedBrowse() {
  TDataModule1& m = module_;
  if (windows_.Deleted == nullptr) return;
  BrowseModule({windows_.Deleted, m.Query_deleted, "Deleted_ID", "Rec_type", "Search", false, true, nullptr,
                ModulePreview::IdLabel::RecordFolder});
}

// Nothing but the Links caption is shown for the list itself: the outline row positions the note
// table of the active pane and the link table.
void RecordPreviews::compBrowse() {
  TDataModule1& m = module_;
  IListWindow* window = windows_.Comp;
  if (window == nullptr) return;
  if (HasRows(m.Query_compOutline)) {
    // Only an ActivePane of 1 selects the second pane; any other value falls back to pane 0.
    const int pane = window->ActivePane() == 1 ? 1 : 0;
    LocateIn(pane == 0 ? m.Table_compNote1 : m.Table_compNote2, "Note_ID", Value(m.Query_compOutline, "Link_to_ID"));
    window->wpHeaderDisplay(pane);
    if (windows_.Frame) windows_.Frame->moveWpCursorHome(pane == 0 ? "DBWPRichText_comp1" : "DBWPRichText_comp2");
    LocateIn(m.Table_compLink, "Link_ID", Value(m.Query_compOutline, "Link_ID"));
    // The three sources are enabled only after both tables are located, and an empty outline
    // disables all of them.
    for (TDataSource* source : {m.DataSource_compNote1, m.DataSource_compNote2, m.DataSource_compLink})
      source->SetEnabled(true);
  } else {
    for (TDataSource* source : {m.DataSource_compNote1, m.DataSource_compNote2, m.DataSource_compLink})
      source->SetEnabled(false);
    window->ClearPaneHeaders(0);
    window->ClearPaneHeaders(1);
  }
  // Runs in both branches, so the caption follows the outline even when it is empty.
  LinksCaption(*window, m.Query_compLinks);
}

void RecordPreviews::DataSource_match_noteDataChange(TObject*, TField*) {
  TDataModule1& m = module_;
  // Does nothing unless the note table is open and the match table has a current row.
  if (!m.Table_note_main->Active() || !HasRows(m.Table_match_note)) return;
  // The match row's first field is taken as the Note_ID to move to.
  rules_.goToTabRec(m.Table_note_main, "Note_ID", m.Table_match_note->FieldByNumber(1)->AsString());
}

void RecordPreviews::DataSource_note_mainDataChange(TObject*, TField*) {
  // Acts only while form_note is registered as open.
  if (windows_.Note == nullptr || !module_.Config().OpenFormNames->Contains("form_note")) return;
  if (windows_.Note->NoteEditorFocused()) windows_.Note->FocusNoteEditor();
}

void RecordPreviews::DataSource_serial_dDataChange(TObject*, TField*) {
  TDataModule1& m = module_;
  if (windows_.Lib == nullptr || !m.Config().OpenFormNames->Contains("form_lib")) return;
  // The title is read from Query_serial_m only when Query_serial_d has rows; the other three
  // labels come from Value, which gives "" for a closed dataset.
  const bool issues = HasRows(m.Query_serial_d);
  windows_.Lib->SetSerialLabels(Value(m.Query_serial_d, "Catalog_ID"), Value(m.Query_serial_d, "Serial_ID"),
                                Value(m.Query_serial_d, "Date_created"),
                                issues ? Value(m.Query_serial_m, "Title") : std::string());
}

}  // namespace lumora::core
