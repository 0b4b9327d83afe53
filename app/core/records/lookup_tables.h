#pragma once
// LookupTables: the lookup tables of the multi-valued fields kept in step
// with the records as they are posted and deleted, and the marked
// categories of the category pane.
//
// | table  | value      | record ID     | fed from                                  |
// |--------|------------|---------------|-------------------------------------------|
// | au_x   | Author     | Ref_ID        | Authors, Sec_authors, Tert_authors, Quat_authors (annotation "<...>" removed) |
// | jn_x   | Journal    | Ref_ID        | Sec_title, the whole field one value      |
// | kw_x   | Keyword    | Ref_ID        | Keywords of bib                           |
// | kw_n   | Keyword    | Note_ID       | Keywords of note                          |
// | cat_x  | Cat_name   | Category_ID   | Category and Other_names ("name : scope") |
//
// Edit memory. Each table whose rows feed a lookup table has one edit
// context; a before-edit fills it, the following after-post of the same
// table reads it, whichever dataset (the data module's or a record
// window's own) posted the row:
//  1. references: the joined author fields, Sec_title, Keywords, the
//     reference-edit flag, and whether the post under way is a new row
//     (set by the before-post); the flag is cleared by every after-post;
//  2. notes: Keywords, cleared by an after-insert;
//  3. categories: Other_names and Category, cleared by an after-insert.
// A cancelled edit leaves its memory until the next edit replaces it.
//
// Bulk changes (marking, priority, drag and drop onto a category) post
// many rows at once and open a TBulkChange scope: the posts in it add no
// lookup rows for new records.
//
// Errors of the lookup tables after a post reach the caller; the record
// is posted already and the tables can be rebuilt by the maintenance
// command.

#include <functional>
#include <string>
#include <vector>

namespace lumora {
class TDataSet;
}
namespace molvex {
class TMolvexTable;
}

namespace lumora::core {

class TDataModule1;

class LookupTables {
 public:
  explicit LookupTables(TDataModule1& module);

  // Adds the lookup rows of a multi-valued text for a record (its ID as
  // text: a whole number, else EConvertError). cat_x rows carry the scope
  // and a changed scope is updated in place.
  void checkAuKwAfterPost(molvex::TMolvexTable* table, const std::string& text, const std::string& recordID);
  // Removes them (for cat_x the part of each value before " : ").
  void checkAuKwBeforeDel(molvex::TMolvexTable* table, const std::string& text, const std::string& recordID);

  // --- References ------------------------------------------------------------
  void Table_bib_mainBeforeEdit(TDataSet* DataSet);
  void Table_bib_mainAfterPost(TDataSet* DataSet);
  // The lookup part of the before-delete (a physical delete).
  void Table_bib_mainBeforeDelete(TDataSet* DataSet);
  // Called by the references before-post: whether this post adds a row.
  void ReferencePostStarts(bool newRecord) { bib_.NewRecord = newRecord; }

  // --- Notes ---------------------------------------------------------------------
  void Table_note_mainBeforeEdit(TDataSet* DataSet);
  void Table_note_mainAfterInsert(TDataSet* DataSet);
  void Table_note_mainAfterPost(TDataSet* DataSet);
  void Table_note_mainBeforeDelete(TDataSet* DataSet);

  // --- Categories (the lookup part of their handlers) -------------------------
  void Query_catBeforeEdit(TDataSet* DataSet);
  void Query_catAfterInsert(TDataSet* DataSet);
  void Query_catAfterPost(TDataSet* DataSet);
  void Query_catBeforeDelete(TDataSet* DataSet);

  // --- Restore -------------------------------------------------------------------
  // Adds the lookup rows of the record the dataset stands on (kind
  // "Reference", "Note" or "Category"; other kinds have none), as the
  // before-delete handlers remove them: a record restored from the recycle
  // bin gets them back.
  void AddRecordLookups(TDataSet* DataSet, const std::string& kind);
  // The same rows whether or not lookup upkeep is on: the maintenance
  // command rebuilds the emptied tables with it, so a rebuild gives exactly
  // the rows the upkeep gives. The dataset needs the fields the kind reads
  // (Ref_ID, the author fields, Sec_title and Keywords; Note_ID and
  // Keywords; Category_ID, Category and Other_names).
  void AddLookupRows(TDataSet* DataSet, const std::string& kind);

  // --- Marked categories ----------------------------------------------------------
  // Rebuilds the two lists from Query_catTab (only while it is open).
  void updateCatTabLists();
  // Names and marks of the categories with a non-empty Cat_mark, in query
  // order; always of equal length.
  std::vector<std::string> MarkedCatNames;
  std::vector<std::string> MarkedCatMarks;

  // --- Bulk changes ---------------------------------------------------------------
  class TBulkChange {
   public:
    explicit TBulkChange(LookupTables& tables) : tables_(tables) { ++tables_.bulkDepth_; }
    ~TBulkChange() { --tables_.bulkDepth_; }
    TBulkChange(const TBulkChange&) = delete;
    TBulkChange& operator=(const TBulkChange&) = delete;

   private:
    LookupTables& tables_;
  };
  bool InBulkChange() const { return bulkDepth_ > 0; }

  // A soft delete posts its record with Deleted "T" inside a TRecordDelete
  // scope: the after-post handlers then leave the lookup tables and the
  // collection rule alone. The delete removes the record's lookup rows
  // itself, and the posted row may already have left the dataset it was
  // posted in (a list without deleted rows), so the dataset's current row
  // is another record.
  class TRecordDelete {
   public:
    explicit TRecordDelete(LookupTables& tables) : tables_(tables) { ++tables_.deleteDepth_; }
    ~TRecordDelete() { --tables_.deleteDepth_; }
    TRecordDelete(const TRecordDelete&) = delete;
    TRecordDelete& operator=(const TRecordDelete&) = delete;

   private:
    LookupTables& tables_;
  };
  bool InRecordDelete() const { return deleteDepth_ > 0; }

  // The collection rule after a post (kind "Reference", "Note",
  // "Category"): called after a new reference outside a bulk change and
  // after every post of a note or a category, whether or not lookup upkeep
  // is on; empty until the links module installs it.
  std::function<void(TDataSet* DataSet, const std::string& kind)> CollectionRule;

  // The edit memory, readable for tests and the record windows.
  struct TReferenceEdit {
    bool Editing = false;  // the reference-edit flag
    bool NewRecord = false;
    std::string Authors, SecTitle, Keywords;
  };
  struct TNoteEdit {
    std::string Keywords;
  };
  struct TCategoryEdit {
    std::string OtherNames, Category;
  };
  const TReferenceEdit& ReferenceEdit() const { return bib_; }
  const TNoteEdit& NoteEdit() const { return note_; }
  const TCategoryEdit& CategoryEdit() const { return cat_; }

 private:
  bool Upkeep() const;
  void AddReferenceValues(const std::string& authorFields0, const std::string& authorFields1,
                          const std::string& authorFields2, const std::string& authorFields3,
                          const std::string& secTitle, const std::string& keywords, const std::string& id);
  // The values of the reference the dataset stands on.
  void AddReferenceRow(TDataSet* DataSet);
  // The cat_x part of the categories' after-post.
  void CategoryRowsAfterPost(TDataSet* DataSet);
  void AddOrRemoveOne(molvex::TMolvexTable* table, const std::string& value, const std::string& scope,
                      int id, bool add);

  TDataModule1& module_;
  TReferenceEdit bib_;
  TNoteEdit note_;
  TCategoryEdit cat_;
  int bulkDepth_ = 0;
  int deleteDepth_ = 0;
};

}  // namespace lumora::core
