#pragma once
// The table adapters: the chores of the words and text links that depend
// on the class of a table (recreating it, creating it, exclusive access,
// transactions). One entry per table class; the entry for TMolvexTable is
// there from the first use of the registry on. An operation on a dataset
// whose class has no entry raises EKestrix "Dataset not supported", except
// a transaction, which then does nothing.
//
// Registration happens at start-up, before any link works; lookups take
// the registry's lock, so later registrations are safe too.

#include <functional>

namespace lumora {
class TDataSet;
}  // namespace lumora

namespace lumora::fulltext {

enum class TkxTransaction : int { Start = 1, Commit = 2, Rollback = 3 };

struct TkxTableAdapter {
  // Whether the dataset is of the entry's class.
  std::function<bool(const lumora::TDataSet& dataset)> Serves;
  // Closes the table; with deleteExisting an existing table is deleted;
  // its field and index definitions, index name and index field names are
  // cleared.
  std::function<void(lumora::TDataSet& table, bool deleteExisting)> Recreate;
  std::function<void(lumora::TDataSet& table)> CreateTable;
  std::function<void(lumora::TDataSet& table, bool on)> SetExclusive;
  std::function<void(lumora::TDataSet& table, TkxTransaction operation)> Transaction;
};

// Adds an entry; a later entry that serves the same class wins.
void RegisterTableAdapter(TkxTableAdapter adapter);

// The operations through the entry serving table.
void RecreateTable(lumora::TDataSet& table, bool deleteExisting);
void CreateTable(lumora::TDataSet& table);
void SetTableExclusive(lumora::TDataSet& table, bool on);
void TableTransaction(lumora::TDataSet& table, TkxTransaction operation);

}  // namespace lumora::fulltext
