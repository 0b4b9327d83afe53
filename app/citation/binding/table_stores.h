#pragma once
// The engine's stores (app/citation/stores.h) over the tables of a running
// program: the output styles over table "format" (with "journal" for the
// style names), the references over "bib", the journal names over
// "journal_name" and the settings over "ini" through core::Settings.
//
// Every look-up is a key search on the table's primary index (never SQL
// text built from a name, so a style called "O'Neil Notes" is found like
// any other), and a failed search leaves the current row as it was. The
// stores hold the components of their owner (the data module's shared
// tables, or the tables a web request opened); engine errors of the tables
// reach the caller as they are raised.
//
// Opening and closing: a store made with TableUse::Shared (the desktop
// program's tables, which other windows share) opens its table when the
// engine's lists come into use and the table is closed, and closes it when
// the engine lets go; a look-up on a closed shared table opens it first. A
// store made with TableUse::Given (a request's tables) opens and closes
// nothing: its owner does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/citation/format_row.h"
#include "app/citation/stores.h"

namespace molvex {
class TMolvexTable;
}
namespace lumora::core {
class Settings;
}

namespace lumora::citation::binding {

enum class TableUse { Shared, Given };

// Table "format" read by position: Journal_abbr, Ref_type, Cit_number,
// Cit_misc, Cit_sequence, Cit_detail, Bib_sort, Bib_sequence, Bib_detail.
// The nine texts are read once when this store positions the row and are
// dropped as soon as the table stands on another row: the style editor
// moves the same shared cursor, so the current row is always the table's.
class TableStyleStore : public StyleStore {
 public:
  // journal: table "journal" for the style names; may be null.
  TableStyleStore(molvex::TMolvexTable& format, molvex::TMolvexTable* journal, TableUse use);

  bool FindStyle(std::string_view style) override;
  bool FindRow(std::string_view style, std::string_view refType) override;
  void ClearCurrent() override;
  const FormatRow* Current() const override;
  void Open() override;
  void Close() override;

  // Whether the style has a row in "journal" (false without that table).
  bool StyleExists(std::string_view style);
  // The style names in key order.
  std::vector<std::string> StyleNames();

 private:
  // The table open (shared use) and on its primary index; false when it is
  // closed and may not be opened.
  bool Ready();
  // The table's current row, read now.
  FormatRow ReadRow() const;

  molvex::TMolvexTable& format_;
  molvex::TMolvexTable* journal_;
  TableUse use_;
  bool cleared_ = true;
  // The row read when this store last positioned the table.
  mutable std::optional<FormatRow> row_;
};

// Table "bib" (the data module's Table_bib_main_scan), found by Ref_ID on the
// table's current index (its owner puts it on Ref_ID).
// Rows marked deleted are found like any other.
class TableReferenceStore : public ReferenceStore {
 public:
  TableReferenceStore(molvex::TMolvexTable& bib, TableUse use);

  bool Locate(long long refId) override;
  long long CurrentRefId() const override;
  // Any field by name without regard to case, as text; an empty or unknown
  // field, or no current record, gives an empty text.
  std::string Field(std::string_view name) const override;

 private:
  molvex::TMolvexTable& bib_;
  TableUse use_;
  bool located_ = false;
};

// Table "journal_name", found by Journal_original.
class TableJournalNameStore : public JournalNameStore {
 public:
  TableJournalNameStore(molvex::TMolvexTable& names, TableUse use);

  std::optional<JournalName> Find(std::string_view original) const override;
  void Open() override;
  void Close() override;

 private:
  molvex::TMolvexTable& names_;
  TableUse use_;
};

// The settings table read through core::Settings: a missing key reads as
// none and nothing is ever inserted.
class IniSettingsStore : public SettingsStore {
 public:
  explicit IniSettingsStore(core::Settings& settings) : settings_(settings) {}
  std::optional<std::string> Read(std::string_view key) const override;
  // An integer setting: none when missing; notANumber set when the value
  // is present but no whole number.
  std::optional<int> ReadInteger(std::string_view key, bool& notANumber) const;

 private:
  core::Settings& settings_;
};

}  // namespace lumora::citation::binding
