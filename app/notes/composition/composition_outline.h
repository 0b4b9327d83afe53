#pragma once
// The composition outline without the tree widget: the "Outline" rows of a
// composition read by the outline query, arranged as the tree shows them.
// The tree is keyed by Link_ID with Link_parent as parent key (-1 at the
// top), siblings by Link_order; one note may stand on several rows.
//
// Invariants the operations rely on:
//  1. A row is placed only when following Link_parent from it reaches the
//     top (-1) through rows that exist. A row whose parent is missing, or
//     that sits on a Link_parent cycle written by hand, is not placed: the
//     tree would not show it, and unplaced() lists it instead.
//  2. Building and walking never loop: every row is visited at most once.
//  3. Siblings are ordered by Link_order (an empty order first), then by
//     Link_ID, so rows dropped with the same order keep the order they were
//     written in.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::core {
class TDataModule1;
}

namespace lumora::notes {

class NoteOutline;

// Runs a select and hands back its rows (Query_misc in the program).
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual std::vector<FieldTexts> rows(const std::string& sql) = 0;
};

// The data module's scratch query, read to the end and closed.
class DataModuleRowReader : public RowReader {
 public:
  explicit DataModuleRowReader(core::TDataModule1& module) : module_(module) {}
  std::vector<FieldTexts> rows(const std::string& sql) override;

 private:
  core::TDataModule1& module_;
};

// The first field of the first row as a number; nullopt without a row or
// when it is not a number.
std::optional<int> FirstNumber(RowReader& reader, const std::string& sql);

// The composition: its Folder_ID (F) and folder name.
struct Composition {
  int id = 0;
  std::string name;
};

// One row of the outline query.
struct OutlineRow {
  int linkId = 0;
  int parent = -1;             // Link_parent
  std::optional<int> order;    // Link_order; nullopt when empty
  int noteId = 0;
  std::string title;
  std::string noteType;        // Note_type
  std::string linkMark;        // Link_mark
  std::string excludeExp;      // Exclude_exp: "T" when excluded from export
  std::string preserveFmt;     // Preserve_fmt: "T" when the note keeps its own format
};

// The statement of Query_compOutline for composition F.
std::string CompOutlineSql(int folderId);
// The outline rows of F in the query's order (Link_parent, Link_order).
std::vector<OutlineRow> ReadOutlineRows(RowReader& reader, int folderId);

class CompositionOutline {
 public:
  explicit CompositionOutline(std::vector<OutlineRow> rowsInQueryOrder = {});

  bool empty() const { return placed_.empty(); }
  // Every row as read, in the query's order (the find walk's order).
  // (A temporary outline hands its rows over, so a loop over
  // ReadOutline(...).queryRows() never reads a destroyed outline.)
  const std::vector<OutlineRow>& queryRows() const& { return rows_; }
  std::vector<OutlineRow> queryRows() && { return std::move(rows_); }
  // The row with that Link_ID (placed or not); nullptr when there is none.
  const OutlineRow* row(int linkId) const;
  bool placed(int linkId) const;
  // Rows that the tree cannot show (invariant 1), in query order.
  std::vector<int> unplaced() const;

  // Expansion: every row is expanded until collapsed.
  void setExpanded(int linkId, bool expanded);
  bool expanded(int linkId) const { return collapsed_.count(linkId) == 0; }

  // Placed rows in display order: a row, then (when expanded) its children.
  std::vector<int> displayOrder() const;
  // Placed rows depth first with every row expanded.
  std::vector<int> fullOrder() const;
  // 0 for a top-level row; -1 for a row that is not placed.
  int level(int linkId) const;
  // The parent row; nullopt for a top-level or unplaced row.
  std::optional<int> parent(int linkId) const;
  // The children of a row (nullopt: the top level) in sibling order.
  std::vector<int> children(std::optional<int> linkId) const;
  // Every row below the row, depth first.
  std::vector<int> descendants(int linkId) const;
  // The row displayed directly above or below (expansion counted).
  std::optional<int> above(int linkId) const;
  std::optional<int> below(int linkId) const;
  // The selection in outline order: a parent before its descendants,
  // siblings by position, rows at different depths as their ancestors at
  // the same depth; unplaced and repeated keys left out.
  std::vector<int> outlineOrder(const std::vector<int>& linkIds) const;

  // The same tree as the notes list's outline edits read it.
  NoteOutline asNoteOutline() const;

 private:
  void walk(std::optional<int> from, bool onlyExpanded, std::vector<int>& out) const;

  std::vector<OutlineRow> rows_;
  std::vector<int> placed_;  // full order
  std::set<int> collapsed_;
};

// Reads and arranges the outline of F.
CompositionOutline ReadOutline(RowReader& reader, int folderId);

}  // namespace lumora::notes
