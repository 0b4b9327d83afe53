/*
 * Turns one sub-style row into an editable working copy and back. Open and switchType take the row
 * from the FormatStore, Load parses both templates and rebuilds the TemplateEditor, and chgToVar
 * gathers the form and the template lists into a new row. updateRow, OK and switchType write that
 * row and report each post as a RowWrite, and propagate spreads the shared settings over the
 * style's other rows.
 */
#include "app/styles/sub_style_editor.h"

#include <stdexcept>

#include "app/styles/format_store.h"
#include "app/styles/template.h"

namespace lumora::styles {

RowWrite writeRow(FormatStore& store, const FormatRow& copy) {
  store.Write(copy);
  // The post names all seven fields whatever changed, since the whole working copy is written.
  return {copy[kRefType], {kCitNumber, kCitMisc, kCitSequence, kCitDetail, kBibSort, kBibSequence, kBibDetail}};
}

std::vector<RowWrite> propagate(FormatStore& store, const FormatRow& edited) {
  std::vector<RowWrite> writes;
  // Each row is a copy that is written once per differing group, so a row that differs in all
  // three groups is written three times, each write carrying the earlier changes.
  for (FormatRow row : store.Rows(edited[kJournalAbbr])) {
    if (row[kBibSort] != edited[kBibSort]) {
      row[kBibSort] = edited[kBibSort];
      store.Write(row);
      writes.push_back({row[kRefType], {kBibSort}});
    }
    if (row[kCitMisc] != edited[kCitMisc]) {
      row[kCitMisc] = edited[kCitMisc];
      store.Write(row);
      writes.push_back({row[kRefType], {kCitMisc}});
    }
    if (row[kCitNumber] != edited[kCitNumber]) {
      for (FormatField f : {kCitNumber, kCitSequence, kCitDetail}) row[f] = edited[f];
      store.Write(row);
      writes.push_back({row[kRefType], {kCitNumber, kCitSequence, kCitDetail}});
    }
  }
  return writes;
}

// templates_ is declared after labels_, so it is built on the moved-in member and not on the
// moved-from parameter.
SubStyleEditor::SubStyleEditor(FormatStore& store, TemplateLabels labels, SortFieldList sortFields,
                               bool formatDoubleByte)
    : store_(store),
      labels_(std::move(labels)),
      sortFields_(std::move(sortFields)),
      doubleByte_(formatDoubleByte),
      templates_(std::make_unique<TemplateEditor>(labels_)) {}

void SubStyleEditor::Open(std::string_view style, std::string_view refType) {
  const std::optional<FormatRow> row = store_.Find(style, refType);
  if (!row)
    throw std::runtime_error("There is no sub-style \"" + std::string(refType) + "\" in the style \"" +
                             std::string(style) + "\".");
  // The types come from the style's rows in store order, and form_ is reset so that Load starts
  // from a blank form.
  types_.clear();
  for (const FormatRow& r : store_.Rows(style)) types_.push_back(r[kRefType]);
  form_ = CitMiscForm{};
  Load(*row);
}

void SubStyleEditor::Load(const FormatRow& row) {
  // Read everything that can fail before anything changes.
  Template cit = Template::Read(row[kCitDetail], row[kCitSequence]);
  Template bib = Template::Read(row[kBibDetail], row[kBibSequence]);
  if (!labels_.Dir().empty()) labels_.loadAvlFld(row[kRefType]);
  copy_ = row;
  // The editor is rebuilt rather than reloaded because a TemplateEditor takes its available fields
  // from the labels only when it is constructed, and loadAvlFld may just have changed them.
  templates_ = std::make_unique<TemplateEditor>(labels_);
  templates_->Load(TemplateKind::Cit, std::move(cit));
  templates_->Load(TemplateKind::Bib, std::move(bib));
  displayFields(copy_, sortFields_, doubleByte_, form_);
}

void SubStyleEditor::chgToVar() {
  // The row is built on a copy, so copy_ stays unchanged if any step raises.
  FormatRow next = copy_;
  styles::chgToVar(form_, sortFields_, doubleByte_, next);
  next[kCitSequence] = SequenceOfItems(templates_->Pane(TemplateKind::Cit).items, labels_);
  next[kBibSequence] = SequenceOfItems(templates_->Pane(TemplateKind::Bib).items, labels_);
  next[kCitDetail] = templates_->Pane(TemplateKind::Cit).tmpl.Detail();
  next[kBibDetail] = templates_->Pane(TemplateKind::Bib).tmpl.Detail();
  copy_ = std::move(next);
}

void SubStyleEditor::SetFont(std::string_view code, std::string_view value) {
  copy_[kCitMisc] = SetFontCode(copy_[kCitMisc], code, value);
}

std::vector<RowWrite> SubStyleEditor::updateRow() {
  // chgToVar runs first, so the row written holds what the controls show and not the values last
  // loaded.
  chgToVar();
  return {writeRow(store_, copy_)};
}

std::vector<RowWrite> SubStyleEditor::OK() {
  std::vector<RowWrite> writes = updateRow();
  for (RowWrite& w : propagate(store_, copy_)) writes.push_back(std::move(w));
  // The sub-style is made current only after every write has returned; a write that raises skips
  // this step.
  store_.SetCurrent(Style(), ShownType());
  return writes;
}

std::vector<RowWrite> SubStyleEditor::switchType(std::string_view newType) {
  std::vector<RowWrite> writes = updateRow();
  std::optional<FormatRow> next;
  // The new type is looked up among the style's rows in the store, not in types_ as it was listed
  // at Open.
  for (FormatRow& r : store_.Rows(Style()))
    if (r[kRefType] == newType) {
      next = std::move(r);
      break;
    }
  if (!next)
    throw std::runtime_error("There is no sub-style \"" + std::string(newType) + "\" in the style \"" + Style() +
                             "\".");
  store_.SetCurrent(Style(), newType);
  Load(*next);
  return writes;
}

}  // namespace lumora::styles
