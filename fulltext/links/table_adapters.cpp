/*
 * Keeps a process-wide list of table adapters and runs each operation that depends on a table's
 * class through the entry that serves the given dataset. The list starts with the TMolvexTable
 * entry on its first use. Lookups scan from the newest entry backwards under the registry's mutex
 * and return a copy, so the operation itself runs outside the lock. Recreate, create and exclusive
 * access raise when no entry serves the dataset, while a transaction then does nothing.
 */
#include "fulltext/links/table_adapters.h"

#include <mutex>
#include <optional>
#include <vector>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_table.h"
#include "fulltext/kx_error.h"

namespace lumora::fulltext {
namespace {

using molvex::TMolvexTable;

// Only called from the Molvex entry's lambdas, which run after that entry's Serves has matched the
// dataset, so the static cast sees a TMolvexTable.
TMolvexTable& Molvex(lumora::TDataSet& table) { return static_cast<TMolvexTable&>(table); }

// The TMolvexTable entry: transactions through the table's database, a
// commit flushing the buffers.
TkxTableAdapter MolvexAdapter() {
  TkxTableAdapter adapter;
  // The pointer converts to bool: true only when the dataset is a TMolvexTable or a class derived
  // from it.
  adapter.Serves = [](const lumora::TDataSet& dataset) { return dynamic_cast<const TMolvexTable*>(&dataset); };
  adapter.Recreate = [](lumora::TDataSet& dataset, bool deleteExisting) {
    TMolvexTable& table = Molvex(dataset);
    // Closed first, then optionally deleted, then stripped of field and index definitions and
    // index selection, leaving empty definitions for the caller to fill before CreateTable.
    table.Close();
    if (deleteExisting && table.Exists()) table.DeleteTable();
    table.FieldDefs().Clear();
    table.IndexDefs().Clear();
    table.SetIndexName("");
    table.SetIndexFieldNames("");
  };
  adapter.CreateTable = [](lumora::TDataSet& dataset) { Molvex(dataset).CreateTable(); };
  adapter.SetExclusive = [](lumora::TDataSet& dataset, bool on) { Molvex(dataset).SetExclusive(on); };
  adapter.Transaction = [](lumora::TDataSet& dataset, TkxTransaction operation) {
    molvex::TMolvexDatabase* database = Molvex(dataset).Database();
    // A table without a database has no transaction to start, commit or roll back, so the request
    // is dropped.
    if (database == nullptr) return;
    switch (operation) {
      case TkxTransaction::Start: database->StartTransaction(); break;
      case TkxTransaction::Commit: database->Commit(true); break;
      case TkxTransaction::Rollback: database->Rollback(); break;
    }
  };
  return adapter;
}

struct TRegistry {
  std::mutex lock;
  // Seeded once with the Molvex entry, so that entry sits first and any later registration for the
  // same class is found before it.
  std::vector<TkxTableAdapter> entries{MolvexAdapter()};
};

TRegistry& Registry() {
  // Function-local static: built on the first call, with initialisation guarded by the language.
  static TRegistry registry;
  return registry;
}

// A copy of the entry serving table (the latest registered first).
std::optional<TkxTableAdapter> Find(const lumora::TDataSet& table) {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Scanning from the back makes the newest registration win; an entry whose Serves is empty is
  // skipped.
  for (auto it = registry.entries.rbegin(); it != registry.entries.rend(); ++it) {
    if (it->Serves && it->Serves(table)) return *it;
  }
  return std::nullopt;
}

TkxTableAdapter Require(const lumora::TDataSet& table) {
  std::optional<TkxTableAdapter> adapter = Find(table);
  // Recreate, create and exclusive access all come through here, so each raises "Dataset not
  // supported" for an unserved class.
  if (!adapter) RaiseKestrix(kxeDataSetNotSupported);
  return *adapter;
}

}  // namespace

void RegisterTableAdapter(TkxTableAdapter adapter) {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.entries.push_back(std::move(adapter));
}

void RecreateTable(lumora::TDataSet& table, bool deleteExisting) { Require(table).Recreate(table, deleteExisting); }

void CreateTable(lumora::TDataSet& table) { Require(table).CreateTable(table); }

void SetTableExclusive(lumora::TDataSet& table, bool on) { Require(table).SetExclusive(table, on); }

void TableTransaction(lumora::TDataSet& table, TkxTransaction operation) {
  std::optional<TkxTableAdapter> adapter = Find(table);
  // An unserved class or an entry without a Transaction callback makes this a no-op instead of an
  // error.
  if (adapter && adapter->Transaction) adapter->Transaction(table, operation);
}

}  // namespace lumora::fulltext
