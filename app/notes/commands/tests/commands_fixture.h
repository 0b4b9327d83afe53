#pragma once
// The note backends' fixture (one test body on the in-memory stores and on
// a user database made by the shipped creation script) with the record
// texts and the folder store of the commands, and helpers that add
// records on both backends alike.

#include <memory>
#include <string>
#include <vector>

#include "app/notes/commands/folder_store.h"
#include "app/notes/commands/record_texts.h"
#include "app/notes/tests/note_backends.h"

namespace lumora::notes::testing {

struct CommandsTest : NoteBackendTest {
  void SetUp() override;
  void TearDown() override;

  RecordTexts& Texts() { return *texts_; }
  FolderStore& Folders() { return *folders_; }

  // A reference "<author> <year>  (Book) <title>"; its Ref_ID.
  int Ref(const std::string& title);
  // A note in no folder; its Note_ID.
  int NoteRecord(const std::string& title);
  // A category under parent (-1: top level); its Category_ID.
  int Category(const std::string& name, int parent = -1);
  // A folder at the top level with Fld_order order; its Folder_ID.
  int Folder(const std::string& name, const std::string& type, int order = 0, const std::string& search = "");
  // Folder_ID and Folder of a note, joined by "|".
  std::string NoteFolder(int noteId);
  // The rows that leave the record, as "from id > to id relationship
  // parent" texts would hide their fields: the rows themselves.
  std::vector<LinkRow> RowsFrom(const std::string& kind, int id) { return Links().linksFrom(kind, id); }

 private:
  std::unique_ptr<RecordTexts> texts_;
  std::unique_ptr<FolderStore> folders_;
  MemoryRecordTexts* memoryTexts_ = nullptr;
  MemoryFolderStore* memoryFolders_ = nullptr;
  int nextCategory_ = 1;
};

}  // namespace lumora::notes::testing
