/*
 * Turns a glance-tree selection into the SQL it runs and the pane's header. It also keeps the tree
 * as nested TGlanceNode lists, stored one node a line and indented by TABs. Load feeds the file's
 * lines to FromLines, which rebuilds the nesting from TAB counts; Lines and Save write it back the
 * same way. Editors address nodes by TGlancePlace, which reaches only top-level nodes and their
 * direct children, and they check the place through Find first.
 */
#include "app/references/statements/glance.h"

#include <algorithm>

#include "app/citation/text_helpers.h"
#include "app/references/statements/current_table_statements.h"
#include "app/references/sql_text.h"
#include "platform/data/strings.h"
#include "platform/sys/string_list_file.h"

namespace lumora::references {

namespace {

// One fixed view under "Miscellaneous": glanceStatement returns Statement when the child text
// equals Child exactly.
struct TMiscView {
  const char* Child;
  const char* Statement;
};

const TMiscView kMiscViews[] = {
    {"Available", "select bib.* from bib where bib.availability <> ''"},
    {"Not Available", "select bib.* from bib where bib.availability is null"},
    {"Has Web Link", "select bib.* from bib where bib.url is not null"},
    {"Not Has Web Link", "select bib.* from bib where bib.url is null"},
    {"Marked Records", "select bib.* from bib where bib.ref_mark = 'X'"},
    {"Not Marked Records", "select bib.* from bib where bib.ref_mark is null"},
    {"Has Been Modified", "select bib.* from bib where bib.date_created <> bib.date_modified"},
    {"Has Not Been Modified", "select bib.* from bib where bib.date_created = bib.date_modified"},
    {"Has Cross Links",
     "select bib.* from bib, link_rec where link_rec.Link_from='Reference' and bib.Ref_ID=link_rec.Link_from_ID"},
    {"Not Has Cross Links",
     "select bib.* from bib where bib.Ref_ID NOT IN (select Link_from_ID from link_rec where "
     "link_rec.Link_from='Reference')"},
    {"In More than One Folder", kInMoreThanOneFolderStatement},
    {"Not in Any Folder", kNotInAnyFolderStatement},
};

// "Today" and "Yesterday" compare with one day. The week, month and year texts give an inclusive
// range of 7, 30 or 365 days ending today, so "Within a Week" on day T gives "between 'T-7' and
// 'T'". Any other text follows the column unchanged: "is null" gives "... bib.date_created is
// null".
std::string DateView(std::string_view field, std::string_view v, TDay today) {
  const std::string head = "select bib.* from bib where bib." + std::string(field);
  if (v == "Today") return head + " = '" + DayText(today) + "'";
  if (v == "Yesterday") return head + " = '" + DayText(today - 1) + "'";
  const int back = v == "Within a Week" ? 7 : v == "Within a Month" ? 30 : v == "Within a Year" ? 365 : 0;
  if (back != 0) return head + " between '" + DayText(today - back) + "' and '" + DayText(today) + "'";
  return head + " " + std::string(v);
}

// Writes each node before its children, with one TAB per level, which is the form FromLines reads
// back into the same tree.
void AddLines(const std::vector<TGlanceNode>& nodes, int level, std::vector<std::string>& lines) {
  for (const TGlanceNode& node : nodes) {
    lines.push_back(std::string(static_cast<std::size_t>(level), '\t') + node.Text);
    AddLines(node.Children, level + 1, lines);
  }
}

}  // namespace

// v escapes the child as typed, for exact matches. V escapes it upper-cased, for comparisons
// against upper(column), which then ignore case. Subject and Place Published find V anywhere in
// the column through like '%...%'.
std::string glanceStatement(std::string_view parent, std::string_view child, TDay today) {
  const std::string v = sqlEscape(child);
  const std::string V = sqlEscape(citation::UpperCase(child));
  if (parent == "Author")
    return "select bib.*, au_x.* from bib, au_x where au_x.author='" + v + "' and bib.ref_ID=au_x.ref_ID";
  if (parent == "Journal")
    return "select bib.*, jn_x.* from bib, jn_x where upper(jn_x.journal)='" + V + "' and bib.ref_ID=jn_x.ref_ID";
  if (parent == "Keyword")
    return "select bib.*, kw_x.* from bib, kw_x where kw_x.keyword='" + v + "' and bib.ref_ID=kw_x.ref_ID";
  if (parent == "Subject") return "select bib.* from bib where upper(bib.subject) like '%" + V + "%'";
  if (parent == "Country") return "select bib.* from bib where upper(bib.country) = '" + V + "'";
  if (parent == "Created By") return "select bib.* from bib where upper(bib.created_by) = '" + V + "'";
  if (parent == "Date Created") return DateView("date_created", child, today);
  if (parent == "Date Modified") return DateView("date_modified", child, today);
  if (parent == "Edition") return "select bib.* from bib where bib.edition = '" + v + "'";
  if (parent == "Language") return "select bib.* from bib where upper(bib.language) = '" + V + "'";
  if (parent == "Place Published") return "select bib.* from bib where upper(bib.place_pub) like '%" + V + "%'";
  if (parent == "Publisher") return "select bib.* from bib where upper(bib.publisher) = '" + V + "'";
  if (parent == "Reference Type") return "select bib.* from bib where bib.ref_type = '" + v + "'";
  // The child is spliced unquoted and must hold both operator and value: "> 1990" gives "...
  // bib.year_pub > 1990".
  if (parent == "Year Published") return "select bib.* from bib where bib.year_pub " + std::string(child);
  if (parent == "Priority") return "select bib.* from bib where upper(bib.priority) = '" + V + "'";
  if (parent == "Miscellaneous") {
    for (const TMiscView& view : kMiscViews) {
      if (child == view.Child) return view.Statement;
    }
  }
  // Unknown parents, and Miscellaneous children with no entry in kMiscViews, give the empty
  // statement.
  return {};
}

std::string glanceTopStatement(std::string_view node) {
  if (node == "All") return "select bib.* from bib where Deleted=''";
  if (node == "Deleted" || node == "Recycle Bin") return kRecycledReferencesStatement;
  if (node == "Unread") return "select bib.* from bib where bib.ref_read='F'";
  return {};
}

// True for exactly the nodes glanceTopStatement knows: "All", "Deleted", "Recycle Bin" and
// "Unread".
bool glanceTopClearsFilter(std::string_view node) { return !glanceTopStatement(node).empty(); }

std::string glanceHeader(std::string_view topNode) {
  if (topNode == "All") return "All References";
  if (topNode == "Deleted" || topNode == "Recycle Bin") return "Recycle Bin";
  return "Quick Search";
}

// path[k] is the list that a line of level k joins. Capping the level at path.size() - 1 hangs a
// line that is too deep under the line before it: after "A", "\t\t\tB" gets level min(3, 1) = 1
// and becomes A's child.
TGlanceTree TGlanceTree::FromLines(const std::vector<std::string>& lines) {
  TGlanceTree tree;
  std::vector<std::vector<TGlanceNode>*> path{&tree.nodes_};  // path[k]: the list of level k
  for (const std::string& line : lines) {
    std::size_t tabs = 0;
    while (tabs < line.size() && line[tabs] == '\t') ++tabs;
    const std::size_t level = std::min(tabs, path.size() - 1);
    // Shrinking path before push_back discards every pointer into the elements of list, so a
    // reallocation by push_back leaves no kept pointer dangling. It also closes the deeper
    // branches when a line is shallower.
    path.resize(level + 1);
    std::vector<TGlanceNode>& list = *path[level];
    list.push_back({line.substr(tabs), {}});
    path.push_back(&list.back().Children);
  }
  return tree;
}

std::vector<std::string> TGlanceTree::Lines() const {
  std::vector<std::string> lines;
  AddLines(nodes_, 0, lines);
  return lines;
}

TGlanceTree TGlanceTree::Load(const std::string& path) {
  TStringList list;
  sys::LoadStringList(path, list);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return FromLines(lines);
}

void TGlanceTree::Save(const std::string& path) const {
  TStringList list;
  for (const std::string& line : Lines()) list.Add(line);
  sys::SaveStringList(path, list);
}

// Any negative Child means the top-level node itself; an out-of-range Top or Child gives nullptr.
TGlanceNode* TGlanceTree::Find(TGlancePlace place) {
  if (place.Top < 0 || place.Top >= static_cast<int>(nodes_.size())) return nullptr;
  TGlanceNode& top = nodes_[static_cast<std::size_t>(place.Top)];
  if (place.Child < 0) return &top;
  if (place.Child >= static_cast<int>(top.Children.size())) return nullptr;
  return &top.Children[static_cast<std::size_t>(place.Child)];
}

const TGlanceNode* TGlanceTree::At(TGlancePlace place) const { return const_cast<TGlanceTree*>(this)->Find(place); }

// Whether a top-level node or one of its children is selected, the new node is appended to the
// top-level node's Children, and its place is that list's last index.
TGlancePlace TGlanceTree::Add(TGlancePlace selected) {
  if (Find(selected) == nullptr) return {};
  TGlanceNode& top = nodes_[static_cast<std::size_t>(selected.Top)];
  top.Children.push_back({kNewGlanceText, {}});
  return {selected.Top, static_cast<int>(top.Children.size()) - 1};
}

// Looks only at Child, so Top is not range-checked here.
std::string TGlanceTree::EditRefusal(TGlancePlace selected) {
  return selected.Child < 0 ? kGlanceRootEditMessage : "";
}

bool TGlanceTree::Rename(TGlancePlace selected, const std::string& text) {
  TGlanceNode* node = selected.Child < 0 ? nullptr : Find(selected);
  if (node == nullptr) return false;
  node->Text = text;
  return true;
}

// A place out of range also returns "" and leaves the tree unchanged.
std::string TGlanceTree::Delete(TGlancePlace selected) {
  if (selected.Child < 0) return kGlanceRootDeleteMessage;
  if (Find(selected) == nullptr) return {};
  auto& children = nodes_[static_cast<std::size_t>(selected.Top)].Children;
  // Later siblings move down one index, so a kept TGlancePlace for one of them now names the next
  // node.
  children.erase(children.begin() + selected.Child);
  return {};
}

}  // namespace lumora::references
