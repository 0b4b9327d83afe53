/*
 * Keeps the inspector's rows as a tree of nodes indexed by id: roots_ holds the top level, each
 * node its parent and ordered children, and Walk yields display order for visibility, focus,
 * posting and layout saving. Values pass through FieldBinding objects made lazily per row and
 * part, and rebuilt when the row's source or field name changes. Making a binding also ensures a
 * LeaveWatch for its source, so that a scroll of that dataset posts the other datasets' edits
 * through PostOthers. MarkDesigned snapshots the tree's shape, which ResetToDesigned and
 * LoadLayout fall back on. Shape changes go to OnShapeChanged, value changes to OnValueChanged.
 */
#include "platform/ui/model/inspector/inspector_rows.h"

#include <algorithm>
#include <exception>
#include <set>
#include <sstream>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/inspector/field_binding.h"
#include "platform/ui/model/inspector/lookup_list.h"

namespace lumora::ui {

// Told when its dataset moved to another record, so that the inspector's
// other datasets post too. (Its check of browse mode would come earlier,
// but a dataset checks browse mode also when it only starts an edit.)
class InspectorRows::LeaveWatch : public TDataLink {
 public:
  LeaveWatch(InspectorRows* owner, TDataSource* source) : owner_(owner) { SetDataSource(source); }
  ~LeaveWatch() override { SetDataSource(nullptr); }

 protected:
  // The scrolled dataset is passed as the one to skip, since it posted its own edit before moving.
  void DataSetScrolled(int) override {
    if (DataSet()) owner_->PostOthers(DataSet());
  }

 private:
  InspectorRows* owner_;
};

namespace {
// Only this exact first line is accepted; another version number rejects the whole text.
constexpr const char* kLayoutHeader = "LumoraInspectorLayout 1";

// Null-tolerant test used before posting or cancelling a dataset's pending edit.
bool Editing(TDataSet* ds) {
  return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}
}  // namespace

InspectorRows::InspectorRows() = default;
InspectorRows::~InspectorRows() {
  // Bindings and watches unlink from their sources before the rows go.
  watches_.clear();
  bindings_.clear();
  lookups_.clear();
}

// The id is the row's index in rows_; bindings_ and lookups_ grow in step so that indexing them by
// id stays valid. A parent that is not an earlier row becomes top level, so a parent's id is
// always smaller at insertion: with three rows, Add(row, 5) gives id 3 at top level.
int InspectorRows::Add(InspectorRow row, int parent) {
  int id = Count();
  bindings_.emplace_back();
  lookups_.emplace_back();
  Node node;
  node.row = std::move(row);
  node.parent = parent >= 0 && parent < id ? parent : -1;
  rows_.push_back(std::move(node));
  ChildList(rows_.back().parent).push_back(id);
  return id;
}

int InspectorRows::Find(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (Row(i).name == name) return i;
  return -1;
}

std::vector<int>& InspectorRows::ChildList(int parent) {
  // Any negative parent selects the top-level list.
  return parent < 0 ? roots_ : rows_[static_cast<size_t>(parent)].children;
}

const std::vector<int>& InspectorRows::Children(int parent) const {
  return parent < 0 ? roots_ : rows_[static_cast<size_t>(parent)].children;
}

int InspectorRows::Depth(int id) const {
  int depth = 0;
  // Counts ancestors: a top-level row has depth 0, its child 1.
  for (int p = Parent(id); p >= 0; p = Parent(p)) ++depth;
  return depth;
}

bool InspectorRows::InSubtree(int id, int root) const {
  // Starts at id itself, so a row lies in its own subtree; Move relies on this to refuse a drop
  // onto itself.
  for (int p = id; p >= 0; p = Parent(p))
    if (p == root) return true;
  return false;
}

void InspectorRows::Detach(int id) {
  std::vector<int>& list = ChildList(Parent(id));
  // Precondition: id is in its parent's list, which Add and Move keep true.
  list.erase(std::find(list.begin(), list.end(), id));
}

void InspectorRows::Changed() {
  if (OnShapeChanged) OnShapeChanged();
}

bool InspectorRows::Move(int id, int target, RowDropZone zone) {
  if (id < 0 || id >= Count() || target < 0 || target >= Count()) return false;
  if (InSubtree(target, id)) return false;  // onto itself or into its own subtree
  // Detached before the target's position is looked up; the target is still found since it is not
  // id. Example: roots [A,B,C], A before C: detach gives [B,C], insert at C gives [B,A,C].
  Detach(id);
  int parent = zone == RowDropZone::Child ? target : Parent(target);
  std::vector<int>& list = ChildList(parent);
  if (zone == RowDropZone::Child) {
    list.push_back(id);
  } else {
    auto at = std::find(list.begin(), list.end(), target);
    list.insert(zone == RowDropZone::Before ? at : at + 1, id);
  }
  rows_[static_cast<size_t>(id)].parent = parent;
  Changed();
  return true;
}

// Depth first, each row before its children. With onlyShown a hidden row drops its whole subtree
// and a collapsed row keeps itself but not its children; otherwise every row is listed.
void InspectorRows::Walk(int parent, bool onlyShown, std::vector<int>& out) const {
  for (int id : Children(parent)) {
    const InspectorRow& row = Row(id);
    if (onlyShown && !row.visible) continue;
    out.push_back(id);
    if (!onlyShown || !row.collapsed) Walk(id, onlyShown, out);
  }
}

std::vector<int> InspectorRows::VisibleRows() const {
  std::vector<int> out;
  Walk(-1, true, out);
  return out;
}

std::vector<int> InspectorRows::HiddenRows() const {
  std::vector<int> all, out;
  Walk(-1, false, all);
  // Hidden rows at any depth are listed, also those under hidden or collapsed parents, in display
  // order.
  for (int id : all)
    if (!Row(id).visible) out.push_back(id);
  return out;
}

int InspectorRows::NextFocus(int id, bool backward) const {
  std::vector<int> focusable;
  for (int v : VisibleRows())
    if (!Row(v).category) focusable.push_back(v);
  if (focusable.empty()) return -1;
  auto at = std::find(focusable.begin(), focusable.end(), id);
  // An id that is not focusable (a category, a hidden row, -1) starts from the last row going
  // backward or the first going forward.
  if (at == focusable.end()) return backward ? focusable.back() : focusable.front();
  size_t i = static_cast<size_t>(at - focusable.begin());
  size_t n = focusable.size();
  // Wraps round: focusable [2,5,7], id 7 forward gives index (2+1)%3 = 0, row 2; id 2 backward
  // gives (0+3-1)%3 = 2, row 7.
  return focusable[backward ? (i + n - 1) % n : (i + 1) % n];
}

int InspectorRows::Parts(int id) const {
  const InspectorRow& row = Row(id);
  // The main field plus one per combined field: fieldName "City" with combinedFields {"Zip"} gives
  // 2; categories and rows without a field give 0, so value calls on them return empty or do
  // nothing.
  return row.category || row.fieldName.empty() ? 0 : 1 + static_cast<int>(row.combinedFields.size());
}

const std::string& InspectorRows::PartField(int id, int part) const {
  const InspectorRow& row = Row(id);
  // A part of 0 or less means the main field; at throws for a part past the combined fields.
  return part <= 0 ? row.fieldName : row.combinedFields.at(static_cast<size_t>(part - 1));
}

// Const because reads need bindings too; bindings_ is mutable and the row's list grows on demand.
// A binding is rebuilt when the row's source or part field differs from the one it was made with,
// so edits to an InspectorRow take effect on the next access.
FieldBinding& InspectorRows::Binding(int id, int part) const {
  auto& list = bindings_[static_cast<size_t>(id)];
  if (list.size() <= static_cast<size_t>(part)) list.resize(static_cast<size_t>(part) + 1);
  auto& binding = list[static_cast<size_t>(part)];
  const InspectorRow& row = Row(id);
  const std::string& field = PartField(id, part);
  if (!binding || binding->DataSource() != row.source || binding->FieldName() != field) {
    binding = std::make_unique<FieldBinding>(row.source, field);
    // Every part of a row reports under the row's id.
    binding->OnChange = [this, id] {
      if (OnValueChanged) OnValueChanged(id);
    };
    const_cast<InspectorRows*>(this)->WatchLeaving(row.source);
  }
  // Set on each access, so a change of readOnly or kind applies without a new binding.
  binding->ReadOnly = row.readOnly || row.kind == EditorKind::ReadOnly;
  return *binding;
}

void InspectorRows::WatchLeaving(TDataSource* source) {
  if (!source) return;
  // One watch per data source; two sources on the same dataset get two watches.
  for (const auto& w : watches_)
    if (w->DataSource() == source) return;
  watches_.push_back(std::make_unique<LeaveWatch>(this, source));
}

void InspectorRows::BindAll() {
  // Otherwise a binding is made only when a row is first read or written, and a field with no
  // binding reports no changes.
  for (int id = 0; id < Count(); ++id)
    for (int part = 0; part < Parts(id); ++part) Binding(id, part);
}

TField* InspectorRows::Field(int id, int part) const {
  return part < Parts(id) ? Binding(id, part).Field() : nullptr;
}

std::string InspectorRows::Text(int id, int part) const {
  return part < Parts(id) ? Binding(id, part).Text() : std::string();
}

std::string InspectorRows::DisplayText(int id) const {
  const InspectorRow& row = Row(id);
  if (Parts(id) == 0 || row.kind == EditorKind::Check) return {};
  std::string text = Text(id);
  if (row.kind == EditorKind::Lookup) {
    LookupList* lookup = const_cast<InspectorRows*>(this)->Lookup(id);
    // Without a lookup source the stored key is shown.
    return lookup ? lookup->DisplayOf(text) : text;
  }
  if (row.kind == EditorKind::ImageCombo) {
    int at = ImageItemIndex(row.images, text);
    // An unmatched value is shown as stored.
    return at < 0 ? text : row.images[static_cast<size_t>(at)].caption;
  }
  // Only other kinds join the combined parts, skipping empty ones so no double space appears:
  // "Main", "", "St" gives "Main St".
  for (int part = 1; part < Parts(id); ++part) {
    std::string more = Text(id, part);
    if (more.empty()) continue;
    if (!text.empty()) text += ' ';
    text += more;
  }
  return text;
}

bool InspectorRows::Write(int id, const std::string& text, int part) {
  if (part >= Parts(id)) return false;
  // Checked before Binding, so a refused pick text never puts the dataset into edit state.
  if (Row(id).kind == EditorKind::PickList && ChoosePickText(text).action != PickAction::Write) return false;
  Binding(id, part).Write(text);
  return true;
}

bool InspectorRows::Checked(int id) const { return Parts(id) > 0 && Binding(id, 0).Checked(Row(id).checkValues); }

void InspectorRows::WriteChecked(int id, bool checked) {
  if (Parts(id) > 0) Binding(id, 0).WriteChecked(Row(id).checkValues, checked);
}

std::optional<std::int32_t> InspectorRows::Day(int id) const {
  return Parts(id) > 0 ? Binding(id, 0).Day() : std::nullopt;
}

void InspectorRows::WriteDay(int id, std::optional<std::int32_t> day) {
  if (Parts(id) > 0) Binding(id, 0).WriteDay(day);
}

PickAction InspectorRows::ChooseItem(int id, int index) {
  const InspectorRow& row = Row(id);
  PickChoice choice = ChoosePick(row.pickItems, index);
  if (choice.action == PickAction::Write) {
    Write(id, choice.value);
  } else if (choice.action == PickAction::OpenEditor && row.onEditList) {
    row.onEditList(id);
  }
  return choice.action;
}

int InspectorRows::MaxBytes(int id, int part) const {
  TField* f = Field(id, part);
  if (!f) return 0;
  // Only string-typed fields limit the length, by their Size; other types and unbound parts give
  // 0.
  switch (f->DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: return f->Size();
    default: return 0;
  }
}

LookupList* InspectorRows::Lookup(int id) {
  const InspectorRow& row = Row(id);
  if (row.kind != EditorKind::Lookup || !row.lookupSource) return nullptr;
  auto& lookup = lookups_[static_cast<size_t>(id)];
  // Like a binding, a lookup is rebuilt when its source or its key or list field changes.
  if (!lookup || lookup->Source() != row.lookupSource || lookup->KeyField() != row.lookupKeyField ||
      lookup->ListField() != row.lookupListField) {
    lookup = std::make_unique<LookupList>(row.lookupSource, row.lookupKeyField, row.lookupListField);
    lookup->OnItemsChanged = [this, id] {
      if (OnValueChanged) OnValueChanged(id);
    };
  }
  return lookup.get();
}

bool InspectorRows::Complete(int id, const std::string& text, std::size_t caret, Completion& out) const {
  const InspectorRow& row = Row(id);
  // A caret past the text is refused before the hook runs. The hook's answer must keep the
  // selection inside out.text: for 5 bytes, start 3 allows a length of at most 2; start is checked
  // first, so the subtraction cannot wrap.
  if (!row.complete || caret > text.size()) return false;
  return row.complete(text, caret, out) && out.selectionStart <= out.text.size() &&
         out.selectionLength <= out.text.size() - out.selectionStart;
}

int InspectorRows::RowHeight(int id, int measuredTextHeight) const {
  const InspectorRow& row = Row(id);
  // Categories and rows without text keep the default; otherwise max lets the measured height win
  // only when it is larger.
  if (!row.autoHeight || row.category || DisplayText(id).empty()) return defaultRowHeight;
  return std::max(defaultRowHeight, measuredTextHeight);
}

CellStyle InspectorRows::CaptionStyle(int id) const {
  CellStyle style;
  style.text = Row(id).caption;
  if (Row(id).greyCaption) {
    style.foreground = 0x808080;
    style.hasForeground = true;
  }
  // Runs last, so it may replace the text and colour set above.
  if (OnDrawCaption) OnDrawCaption(id, style);
  return style;
}

void InspectorRows::PostOthers(TDataSet* leaving) {
  std::vector<std::string> failures;
  // Seeding done with the leaving dataset skips it; each other dataset is posted once, at its
  // first row in display order, hidden rows included.
  std::set<TDataSet*> done{leaving};
  std::vector<int> order;
  Walk(-1, false, order);
  for (int id : order) {
    TDataSource* source = Row(id).source;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !done.insert(ds).second || !Editing(ds)) continue;
    try {
      ds->Post();
    } catch (const std::exception& e) {
      // A failed post does not stop the rest; all messages go to OnPostFailed together.
      failures.emplace_back(e.what());
    }
  }
  if (!failures.empty() && OnPostFailed) OnPostFailed(failures);
}

// Same loop as PostOthers with no dataset skipped, and failures returned instead of reported.
std::vector<std::string> InspectorRows::PostAll() {
  std::vector<std::string> failures;
  std::set<TDataSet*> done;
  std::vector<int> order;
  Walk(-1, false, order);
  for (int id : order) {
    TDataSource* source = Row(id).source;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !done.insert(ds).second || !Editing(ds)) continue;
    try {
      ds->Post();
    } catch (const std::exception& e) {
      failures.emplace_back(e.what());
    }
  }
  return failures;
}

void InspectorRows::CancelAll() {
  std::set<TDataSet*> done;
  // Goes by id rather than display order, once per dataset.
  for (int id = 0; id < Count(); ++id) {
    TDataSource* source = Row(id).source;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (ds && done.insert(ds).second && Editing(ds)) ds->Cancel();
  }
}

// Snapshots only shape (parents, children, roots, visible, collapsed, caption width), never row
// contents; rows added afterwards are not in it.
void InspectorRows::MarkDesigned() {
  designed_ = {};
  for (const Node& n : rows_) {
    designed_.parents.push_back(n.parent);
    designed_.children.push_back(n.children);
    designed_.visible.push_back(n.row.visible);
    designed_.collapsed.push_back(n.row.collapsed);
  }
  designed_.roots = roots_;
  designed_.captionWidth = captionWidth;
}

void InspectorRows::ResetToDesigned() {
  // A snapshot whose size no longer matches rows_ is replaced by the current tree, which then
  // becomes the designed one.
  if (designed_.parents.size() != rows_.size()) MarkDesigned();
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].parent = designed_.parents[i];
    rows_[i].children = designed_.children[i];
    rows_[i].row.visible = designed_.visible[i];
    rows_[i].row.collapsed = designed_.collapsed[i];
  }
  roots_ = designed_.roots;
  captionWidth = designed_.captionWidth;
  Changed();
}

std::string InspectorRows::SaveLayout() const {
  std::ostringstream out;
  out << kLayoutHeader << "\nCaptionWidth=" << captionWidth << "\n";
  std::vector<int> order;
  // Display order puts every parent's line before its children's, which LoadLayout requires.
  Walk(-1, false, order);
  for (int id : order) {
    int p = Parent(id);
    // Top-level rows write an empty parent field.
    out << "Row=" << Row(id).name << '\t' << (p >= 0 ? Row(p).name : "") << '\t' << (Row(id).visible ? 1 : 0)
        << '\t' << (Row(id).collapsed ? 1 : 0) << "\n";
  }
  return out.str();
}

bool InspectorRows::LoadLayout(const std::string& text) {
  struct Line {
    int id, parent;
    bool visible, collapsed;
  };
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kLayoutHeader) return false;
  int width = -1;
  std::vector<Line> lines;
  std::set<int> seen;
  // The whole text is checked before any row changes, so a rejected text leaves the tree as it
  // was.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.rfind("CaptionWidth=", 0) == 0) {
      std::string v = line.substr(13);
      // One to five digits only, keeping stoi within int; a sign or other character rejects the
      // text.
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
      width = std::stoi(v);
      continue;
    }
    if (line.rfind("Row=", 0) != 0) return false;
    std::vector<std::string> f;
    std::istringstream fields(line.substr(4));
    for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
    if (f.size() == 3) f.emplace_back();
    // Each flag must be exactly "0" or "1".
    if (f.size() != 4 || (f[2] != "0" && f[2] != "1") || (f[3] != "0" && f[3] != "1")) return false;
    int id = Find(f[0]);
    if (id < 0) continue;  // a row this inspector no longer has
    int parent = f[1].empty() ? -1 : Find(f[1]);
    if (!f[1].empty() && (parent < 0 || !seen.count(parent))) return false;  // parents come first
    // A row named twice rejects the whole text.
    if (!seen.insert(id).second) return false;
    lines.push_back({id, parent, f[2] == "1", f[3] == "1"});
  }
  // The CaptionWidth line is required; its place among the Row lines is free.
  if (width < 0) return false;
  // Rows the layout does not name keep their designed parent, after the
  // named ones.
  ResetToDesigned();
  // Taken after the reset, so unnamed rows follow their designed display order.
  std::vector<int> designedOrder;
  Walk(-1, false, designedOrder);
  // Every child list is rebuilt: named rows in text order, then the rest.
  for (Node& n : rows_) n.children.clear();
  roots_.clear();
  auto place = [&](int id, int parent) {
    rows_[static_cast<size_t>(id)].parent = parent;
    ChildList(parent).push_back(id);
  };
  for (const Line& l : lines) {
    place(l.id, l.parent);
    Row(l.id).visible = l.visible;
    Row(l.id).collapsed = l.collapsed;
  }
  for (int id : designedOrder) {
    if (seen.count(id)) continue;
    // An unnamed row returns under its designed parent, after that parent's named children, with
    // visible and collapsed from the reset. Example: designed A{B,C}, text names A and C under A:
    // A gets children C, B.
    int parent = designed_.parents[static_cast<size_t>(id)];
    place(id, parent);
  }
  captionWidth = width;
  // On success Changed fires twice, once from ResetToDesigned and once here.
  Changed();
  return true;
}

}  // namespace lumora::ui
