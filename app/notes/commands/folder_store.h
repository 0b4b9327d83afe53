#pragma once
// Folders and the records filed in them, as the folder chooser's actions
// see them: a folder row, a new smart collection, and a record moved into a
// folder. The data module's store adds folders through Query_folder (its
// new-record and before-post handlers stamp and order the row) and moves
// records through the module's tables and list queries, so their handlers
// run; the memory store keeps plain rows for tests and tools.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace lumora::core {
class RecordRules;
class TDataModule1;
}  // namespace lumora::core

namespace lumora::notes {

struct FolderRow {
  int id = 0;
  std::string name;  // Folder
  int parent = -1;
  int order = 0;     // Fld_order
  std::string type;  // Fld_type
  int typeId = 0;    // Fld_type_ID
  std::string search;  // Fld_search: "" folder, "L" collection, "T" smart collection
  std::string sql;     // Fld_sql
  std::string lastPost;
};

class FolderStore {
 public:
  virtual ~FolderStore() = default;
  virtual std::optional<FolderRow> folder(int folderId) = 0;
  // Inserts the folder (its id ignored) with Last_post now and the
  // creation stamps; the new Folder_ID.
  virtual int addFolder(const FolderRow& row) = 0;
  // Sets Folder_ID and Folder of the record of kind ("reference", "note",
  // "task", "chart", "category") and posts it; false when it does not
  // exist.
  virtual bool moveRecord(const std::string& kind, int id, int folderId, const std::string& folderName) = 0;
};

class MemoryFolderStore : public FolderStore {
 public:
  std::optional<FolderRow> folder(int folderId) override;
  int addFolder(const FolderRow& row) override;
  bool moveRecord(const std::string& kind, int id, int folderId, const std::string& folderName) override;

  std::map<int, FolderRow> folders;
  int nextId = 1;
  std::string now = "12/14/2026 10:00:00 AM";
  // The records by (kind, ID): their Folder_ID and Folder.
  std::map<std::pair<std::string, int>, std::pair<int, std::string>> records;
};

class DataModuleFolderStore : public FolderStore {
 public:
  DataModuleFolderStore(core::TDataModule1& module, core::RecordRules& rules) : module_(module), rules_(rules) {}
  std::optional<FolderRow> folder(int folderId) override;
  int addFolder(const FolderRow& row) override;
  // References and notes through the module's tables by key; tasks,
  // charts and categories through the module's list query (the window's
  // list), located by key.
  bool moveRecord(const std::string& kind, int id, int folderId, const std::string& folderName) override;

 private:
  core::TDataModule1& module_;
  core::RecordRules& rules_;
};

}  // namespace lumora::notes
