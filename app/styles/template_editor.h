#pragma once
// The list commands of the template editor ("Define Format") on its two
// template lists and the available-field list: "Insert", "Edit", "Delete",
// "Up", "Down", double click, and drag and drop. The window binds its list
// widgets to the panes here and forwards clicks and drops; each command
// changes the list items, the selection and the template's two texts
// together.
//
// A pane's items are the labels shown (the editor's reference type); item
// n is entry n of the template, whose labels are generic.

#include <optional>
#include <string>
#include <vector>

#include "app/styles/template.h"

namespace lumora::styles {

class TemplateLabels;

// A template list: its template, the items shown and the selected item
// (single selection; -1 for none).
struct TemplatePane {
  Template tmpl;
  std::vector<std::string> items;
  int selected = -1;
};

// "Available Fields": several items selectable.
struct AvailablePane {
  std::vector<std::string> items;
  std::vector<bool> selected;  // parallel to items
};

class TemplateEditor {
 public:
  // The available fields of labels; both templates empty.
  explicit TemplateEditor(const TemplateLabels& labels);

  // Loads a template and shows its labels as the editor's type names them.
  void Load(TemplateKind kind, Template tmpl);

  TemplatePane& Pane(TemplateKind kind) { return kind == TemplateKind::Cit ? cit_ : bib_; }
  const TemplatePane& Pane(TemplateKind kind) const { return kind == TemplateKind::Cit ? cit_ : bib_; }
  AvailablePane& Available() { return available_; }
  void SelectAvailable(const std::vector<std::string>& labels);

  void Insert(TemplateKind kind);
  // The entry the field dialog opens on: the selected one; nothing when
  // none is selected.
  std::optional<EntryAddress> Edit(TemplateKind kind) const;
  // As Edit, but a list of one entry opens it even when it is not selected.
  std::optional<EntryAddress> DoubleClick(TemplateKind kind) const;
  void Delete(TemplateKind kind);
  void Up(TemplateKind kind);
  void Down(TemplateKind kind);

  // A drop of the selected available fields on a template list, on item
  // `dropOn` (-1 or past the last item: below the items).
  void DropFromAvailable(TemplateKind target, int dropOn);
  // A drop of the other template list's selected entry; it gets default
  // codes, not the source entry's.
  void DropFromTemplate(TemplateKind source, TemplateKind target, int dropOn);
  // A drop of a list's selected entry on the same list.
  void DropWithin(TemplateKind kind, int dropOn);

  // The field dialog's OK: replaces the entry's code string.
  void SetEntryCodes(const EntryAddress& address, std::string_view codes);

 private:
  void InsertEntry(TemplatePane& pane, std::size_t at, const std::string& generic);
  void Move(TemplatePane& pane, std::size_t from, std::size_t to);

  const TemplateLabels& labels_;
  TemplatePane cit_, bib_;
  AvailablePane available_;
  // The entry taken out by a move until it is put back; one per editor.
  std::string clipboard_;
};

}  // namespace lumora::styles
