/*
 * Implements the settings table access: each reader or writer starts with find, which positions
 * the table on the key's row, first through the primary index and then, on a miss, by a scan of
 * all rows that ignores case. value and setValue then act on that current row. insert reports a
 * key violation as false instead of raising, so readOrInsert and updateOrInsert can refresh, find
 * the row another program added and use or update it. The on/off and integer readers apply their
 * rules to the found text and never raise for text that is not a number.
 */
#include "app/core/settings.h"

#include <cctype>
#include <charconv>

#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/fields.h"

namespace lumora::core {

namespace {
// The engine error code that insert takes as another program having inserted the same key first;
// every other code is rethrown.
constexpr std::uint16_t kKeyViolation = 9729;

// Keys compared without regard to case (ASCII letters; keys are ASCII).
bool SameKey(std::string_view a, std::string_view b) {
  // Different lengths can never match, and checking this first keeps a[i] and b[i] in range for
  // the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

Settings::Settings(molvex::TMolvexTable& table) : table_(table) {}

bool Settings::find(std::string_view key) {
  // An exact hit leaves the current row on the key and skips the scan.
  if (table_.FindKey({lumora::Variant(std::string(key))})) return true;
  // The primary index tells case apart; a key is one setting however its
  // letters are written, so a miss looks through the rows once more. The
  // table holds a few hundred short rows, and misses are rare: a key is
  // inserted at its first miss.
  for (table_.First(); !table_.Eof(); table_.Next())
    if (SameKey(table_.Fields()[0]->AsString(), key)) return true;
  // Here the scan has run to Eof, so there is no current setting row and value() must not be
  // called; every caller checks this result first.
  return false;
}

// Reads by position: field 1 is the value. It is valid only after find returned true.
std::string Settings::value() const { return table_.Fields()[1]->AsString(); }

std::optional<std::string> Settings::read(std::string_view key) {
  if (!find(key)) return std::nullopt;
  return value();
}

void Settings::setValue(std::string_view value) {
  table_.Edit();
  try {
    table_.Fields()[1]->SetAsString(std::string(value));
    table_.Post();
  } catch (...) {
    // Cancel takes the table out of edit state before the error goes on, so the next find starts
    // from browse state.
    table_.Cancel();
    throw;
  }
}

bool Settings::insert(std::string_view key, std::string_view value) {
  table_.Insert();
  try {
    table_.Fields()[0]->SetAsString(std::string(key));
    table_.Fields()[1]->SetAsString(std::string(value));
    table_.Post();
    return true;
  } catch (const molvex::EMolvexEngineError& e) {
    table_.Cancel();
    // This is the only error swallowed; the caller then refreshes and finds the other program's
    // row.
    if (e.ErrorCode() == kKeyViolation) return false;
    throw;
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

std::string Settings::readOrInsert(std::string_view key, std::string_view defaultValue) {
  if (find(key)) return value();
  if (insert(key, defaultValue)) return std::string(defaultValue);
  // Inserted by another program meanwhile: its value holds.
  table_.Refresh();
  // If the refreshed find still misses, the default is returned and no second insert is tried.
  if (find(key)) return value();
  return std::string(defaultValue);
}

bool Settings::updateIfPresent(std::string_view key, std::string_view value) {
  if (!find(key)) return false;
  setValue(value);
  return true;
}

void Settings::updateOrInsert(std::string_view key, std::string_view value) {
  if (updateIfPresent(key, value)) return;
  if (insert(key, value)) return;
  table_.Refresh();
  // Its result is ignored: a key still missing after the refresh is left unwritten.
  updateIfPresent(key, value);
}

void Settings::ApplySwitch(std::string_view value, bool& setting) {
  // Only these exact strings count, so "Yes" or "" leave setting as it was.
  if (value == "yes") setting = true;
  else if (value == "no") setting = false;
}

bool Settings::readSwitch(std::string_view key, bool& setting) {
  if (!find(key)) return false;
  ApplySwitch(value(), setting);
  return true;
}

bool Settings::readEqualsYes(std::string_view key) { return find(key) && EqualsYes(value()); }

bool Settings::ParseInteger(std::string_view text, int& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // from_chars takes a leading '-' but not '+', so the '+' is removed here; "+-5" is refused, "+5"
  // gives 5 and " 12" gives 12.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // "12 " is refused because end must reach the text's end, and "99999999999" is refused as out of
  // range; in both cases out keeps its old value.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

IntegerRead Settings::readInteger(std::string_view key, int& out) {
  if (!find(key)) return IntegerRead::kMissing;
  // On kNotANumber, out is left untouched.
  return ParseInteger(value(), out) ? IntegerRead::kNumber : IntegerRead::kNotANumber;
}

}  // namespace lumora::core
