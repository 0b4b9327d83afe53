#pragma once
// The settings table "ini" of the global database: one row per setting,
// the key (the primary index) and the value, reached as the row's first
// and second field and never by name.
//
// Four access patterns, each one find on the primary index and at most one
// edit or insert and post, under the engine's record locks and without a
// transaction, so several programs may hold the table at once:
//  1. find:              the current row becomes the setting;
//  2. readOrInsert:      the value, else (key, default) inserted and the
//                        default given;
//  3. updateIfPresent:   the value set when the key exists, else nothing;
//  4. updateOrInsert:    updated when present, else inserted.
// Keys are matched without regard to case ("Form_Main Width" is the
// setting "form_main width"): a miss on the index, which tells case apart,
// is looked for again row by row; a key is kept as first written.
// A key that another program inserts between our find and our insert is
// found again and used (2) or updated (4), instead of ending in a key
// violation.
//
// Reading rules of on/off values: switch (exactly "yes" turns it on,
// exactly "no" off, anything else leaves it as it was) and equals yes (on
// exactly when the value is "yes"). Integers are read without raising: a
// value that is no number is reported as such.

#include <optional>
#include <string>
#include <string_view>

namespace molvex {
class TMolvexTable;
}

namespace lumora::core {

enum class IntegerRead { kMissing, kNotANumber, kNumber };

class Settings {
 public:
  // table: the open Table_ini on its primary index.
  explicit Settings(molvex::TMolvexTable& table);

  bool find(std::string_view key);
  // The current row's value (its second field).
  std::string value() const;
  // The value of key; nullopt when it is missing.
  std::optional<std::string> read(std::string_view key);
  std::string readOrInsert(std::string_view key, std::string_view defaultValue);
  // Whether the key was present (and so updated).
  bool updateIfPresent(std::string_view key, std::string_view value);
  void updateOrInsert(std::string_view key, std::string_view value);

  // The switch rule on key's value: setting changes only for exactly "yes"
  // or "no". Whether the key was present.
  bool readSwitch(std::string_view key, bool& setting);
  // Equals yes; a missing key reads as off.
  bool readEqualsYes(std::string_view key);
  IntegerRead readInteger(std::string_view key, int& out);

  static void ApplySwitch(std::string_view value, bool& setting);
  static bool EqualsYes(std::string_view value) { return value == "yes"; }
  // A decimal integer (leading blanks and a sign allowed), within int.
  static bool ParseInteger(std::string_view text, int& out);

 private:
  // Inserts (key, value); false when another program inserted the key
  // first (the table then back in browse state).
  bool insert(std::string_view key, std::string_view value);
  void setValue(std::string_view value);

  molvex::TMolvexTable& table_;
};

}  // namespace lumora::core
