#pragma once
// The glance tree of the Quick Search pane: canned views under top-level
// nodes that name a field or a view. The statement of a node, the pane's
// header label, the tree file "global\glance_bib.txt" (one node a line,
// indented by one TAB per level) and the rules of editing it.
//
// Children of the value fields reach their statement through sqlEscape.
// The tails under "Year Published" and the free texts under "Date
// Created" and "Date Modified" are SQL the user wrote into the user's own
// tree ("> 1990", "is null") and are spliced as written.

#include <string>
#include <string_view>
#include <vector>

#include "app/references/statements/search_dates.h"

namespace lumora::references {

// The statement of child under parent; "" when the node runs nothing.
std::string glanceStatement(std::string_view parent, std::string_view child, TDay today);
// The statement of a top-level node ("All", "Deleted", "Recycle Bin",
// "Unread"); "" for the others.
std::string glanceTopStatement(std::string_view node);
// Whether selecting the top-level node clears the list's filter first.
bool glanceTopClearsFilter(std::string_view node);
// The pane's header after selecting the top-level node (or a child of it):
// "All References", "Recycle Bin" or "Quick Search".
std::string glanceHeader(std::string_view topNode);

struct TGlanceNode {
  std::string Text;
  std::vector<TGlanceNode> Children;
};

// A node of the tree: Top is the index of its top-level node, Child the
// index under it or -1 for the top-level node itself.
struct TGlancePlace {
  int Top = -1;
  int Child = -1;
};

inline constexpr const char* kNewGlanceText = "Please type your Glance here";
inline constexpr const char* kGlanceRootEditMessage =
    "The root node can not be edited, you can only edit its child node.";
inline constexpr const char* kGlanceRootDeleteMessage =
    "The root node can not be deleted, you can only edit its child node.";

class TGlanceTree {
 public:
  // The nodes of the lines: a line's level is its count of leading TABs;
  // a line deeper than one below the line before hangs under that line.
  static TGlanceTree FromLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  // The tree file (a missing file gives an empty tree).
  static TGlanceTree Load(const std::string& path);
  void Save(const std::string& path) const;

  const std::vector<TGlanceNode>& Nodes() const { return nodes_; }
  // The node at place, or nullptr.
  const TGlanceNode* At(TGlancePlace place) const;

  // Add: a child selected gets a sibling at the end of its parent's
  // children, a top-level node a last child. The new node's place, or
  // {-1, -1} when nothing is selected.
  TGlancePlace Add(TGlancePlace selected);
  // Editing: "" when the node may be edited, else the refusal.
  static std::string EditRefusal(TGlancePlace selected);
  // Gives the child its new text; false for a top-level node.
  bool Rename(TGlancePlace selected, const std::string& text);
  // Deletes the child; the refusal for a top-level node, else "".
  std::string Delete(TGlancePlace selected);

 private:
  TGlanceNode* Find(TGlancePlace place);
  std::vector<TGlanceNode> nodes_;
};

}  // namespace lumora::references
