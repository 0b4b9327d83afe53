#pragma once
// The window side of the list queries and record previews: what the
// handlers read of a module window (its live flag, highlight words, the
// preview pane's state) and the window routines they call. The data module
// decides what to show and in which order; the windows render it.
//
// | interface        | window                         | used for                         |
// |------------------|--------------------------------|----------------------------------|
// | IListFrame       | TForm_center                   | list status, folder-tree drag    |
// |                  |                                | mode, editor caret, task toggle  |
// | IListWindow      | every module window: notes,    | list selection and tree keys,    |
// |                  | tasks, charts, categories,     | header labels, hyperlinks, links |
// |                  | Links, recycle bin,            | tab, and the module's own pages  |
// |                  | compositions, library          |                                  |
// | IReferencesList  | TForm_main (with the data      | the references preview pages,    |
// |                  | module's IReferencesWindow)    | formatting, history actions      |
//
// Window routines a window does not have are left as the empty defaults.

#include <string>

namespace lumora::core {

class IListFrame {
 public:
  virtual ~IListFrame();
  // The two status texts of a module list ("reference", "note", ...).
  virtual void showModListStatus(const std::string& listWord) = 0;
  // The folder tree's drag mode: automatic, or manual while a references
  // list query runs (nothing can be dropped on a folder then).
  virtual void SetFolderDragAutomatic(bool automatic) = 0;
  // Moves the caret of the named rich-text editor to the start.
  virtual void moveWpCursorHome(const std::string& editor) = 0;
  // The "Completed Tasks" toggle (dxBarButton_task_completed) is down.
  virtual bool CompletedTasksDown() const = 0;
};

// The values a module window shares with its list handlers.
struct TListWindowValues {
  // Set while the window has been shown and not closed.
  bool WindowLive = false;
  // The words of the last full-text search, highlighted in the preview.
  std::string HighlightWords;
};

// What the preview side of a module window shows now.
struct TPreviewState {
  // The preview pane (for the references window: its panel and preview
  // pane both) is visible.
  bool PreviewVisible = false;
  // The caption of the preview's active page ("Read Only", "URL" ...).
  std::string ActivePage;
  // The explorer pane's width in pixels and its active page's caption.
  int ExplorerWidth = 0;
  std::string ExplorerPage;
  // The recycle bin's bottom preview panel is visible.
  bool BottomPanelVisible = false;
};

// The four header labels of a record's preview.
struct TRecordLabels {
  std::string ID;        // Label_note_ID (references: Label_ref_ID)
  std::string Type;      // Label_note_type (references: Label_ref_type)
  std::string Created;   // Label_date_created
  std::string Modified;  // Label_date_modified
};

class IListWindow {
 public:
  virtual ~IListWindow();
  virtual TListWindowValues& ListValues() = 0;
  virtual TPreviewState Preview() { return {}; }

  // --- The list control (the grid or tree of the active page) ----------------
  virtual void DeselectFocused() {}
  virtual void SelectFocused() {}
  // Clears the selection and makes the first row focused and selected.
  virtual void SelectFirstRowOnly() {}
  // Opens every group and child row (the tasks grid).
  virtual void ExpandAllRows() {}
  // The tree list's key and parent fields, and the organisation chart's
  // order field where the window has one.
  virtual void SetTreeKeys(const std::string& key, const std::string& parent, const std::string& chartOrder) {}
  // The compositions window's category tree.
  virtual void SetCategoryTreeKeys(const std::string& key, const std::string& parent) {}

  // --- The preview ----------------------------------------------------------
  virtual void SetHeaderLabels(const TRecordLabels& labels) {}
  virtual void ClearHeaderLabels() {}
  // The module's "show" routine (the record's hyperlink list written as
  // HTML) and its "disp" routine (loaded into the named viewer; empty: the
  // module's own viewer).
  virtual void ShowHypLnks() {}
  virtual void DispHypLnks(const std::string& viewer) {}
  virtual void SetLinksCaption(const std::string& caption) {}

  // --- Notes ------------------------------------------------------------------
  // Shows or hides the "Web Capture" page; hiding it while it is active
  // shows "Live Preview" first.
  virtual void SetWebCapturePage(bool visible) {}
  virtual void loadNoteWeb() {}
  // The note editor (DBWPRichText_note) had the focus / gets it back.
  virtual bool NoteEditorFocused() const { return false; }
  virtual void FocusNoteEditor() {}

  // --- Charts -----------------------------------------------------------------
  // Off while the window saves the current chart.
  virtual bool ChartLoadingAllowed() const { return true; }
  virtual void SetChartFileActions(bool enabled) {}
  virtual void BeginChartUpdate() {}
  virtual void ClearChart() {}
  // The drawing from the Chart BLOB's bytes, read from position 0.
  virtual void LoadChart(const std::string& drawing) {}
  virtual void SetChartColor(int color) {}
  virtual void EndChartUpdate() {}
  virtual void ClearChartNotes() {}

  // --- Categories ---------------------------------------------------------------
  virtual std::string getCatLinkFiltTxt() { return {}; }
  virtual void showCatRec() {}

  // --- Compositions ---------------------------------------------------------------
  // 0 the first editor pane, 1 the second.
  virtual int ActivePane() const { return 0; }
  virtual void wpHeaderDisplay(int pane) {}
  virtual void ClearPaneHeaders(int pane) {}

  // --- Library ----------------------------------------------------------------------
  virtual void circulBrowse() {}
  virtual void showCatToCirculButtons() {}
  // The serial issue's labels and the serial's title; the title label
  // widened to its panel's width minus its left minus 12.
  virtual void SetSerialLabels(const std::string& catalogID, const std::string& serialID,
                               const std::string& dateCreated, const std::string& title) {}
};

// The references window's page layout as its preview reads it.
struct TReferencesPanes {
  // The main frame's reference-editor panel is hidden and the reference
  // record window exists.
  bool EditorPanelHidden = false;
  bool RecordWindowExists = false;
  bool PdfViewerAvailable = false;
  // The preview header's width and the type label's left, in pixels.
  int HeaderWidth = 0;
  int TypeLabelLeft = 0;
};

class IReferencesList : public IListWindow {
 public:
  virtual TReferencesPanes Panes() { return {}; }
  // The reference record window's rich-text control lets go of Ref_doc.
  virtual void DetachRecordWindowDoc() {}
  virtual void PrevRecLabelChange() {}
  // The preview browser shows an address or a local file.
  virtual void ShowUrlPage(const std::string& address) {}
  virtual void loadPrevPdf() {}
  // The "RichText" page's control bound to Ref_doc, or unbound.
  virtual void BindRichTextPreview(bool bound) {}
  // A preview page's tab caption ("URL", "PDF", "RichText").
  virtual void SetPageCaption(const std::string& page, const std::string& caption) {}
  virtual void Action_gRelatedExecute() {}
  virtual void formatPrepSingle() {}
  // Empties the window's two display lists.
  virtual void ClearDisplayLists() {}
  virtual void mainDisplayRTF() {}
  virtual void mainDisplayRtfCit() {}
  virtual void ShowStatButtons() {}
  virtual void SetToggleMarkChecked(bool checked) {}
  virtual void SetTypeLabelWidth(int width) {}
  // dxDBInspector_preview on DataSource_bib_main, or on nothing.
  virtual void AttachInspector(bool attached) {}
  // Empties RichEdit_bib and RichEdit_cit.
  virtual void ClearFormattedViews() {}
  // Empties WPRichText_refHypLnks and WPRichText_fastSrch.
  virtual void ClearHypLnkViewers() {}
  // Action_refBack and Action_refForward.
  virtual void SetHistoryActions(bool backEnabled, bool forwardEnabled) {}
  // The text of the search box ComboBox_bib_query.
  virtual std::string SearchBoxText() { return {}; }
};

// The list windows of a program; a null pointer stands for a window this
// program does not have.
struct TListWindows {
  IListFrame* Frame = nullptr;
  IReferencesList* Main = nullptr;
  IListWindow* Note = nullptr;
  IListWindow* Task = nullptr;
  IListWindow* Chart = nullptr;
  IListWindow* Cat = nullptr;
  IListWindow* Link = nullptr;
  IListWindow* Deleted = nullptr;
  IListWindow* Comp = nullptr;
  IListWindow* Lib = nullptr;
};

}  // namespace lumora::core
