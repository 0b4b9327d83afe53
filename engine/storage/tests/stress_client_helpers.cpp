/*
 * Supports the multi-process stress tests. A seeded generator makes rows, and commit logs record
 * them as text lines appended after each commit. Replaying those logs rebuilds the rows that
 * should be stored. TStressClient reads and writes the table through one cursor: fixed fields go
 * straight into the record buffer, while Notes and Photo go through the cursor's BLOB calls.
 * RunTableRepair and DescribeDifferences check the table afterwards and report how the stored rows
 * differ from the replayed ones.
 */
#include "engine/storage/tests/stress_client_helpers.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// Field numbers of the stress table as the cursor's FieldDesc takes them; kYear's 3 is also the
// field list of the ByYear index.
constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kTitle = 2;
constexpr std::uint16_t kYear = 3;
constexpr std::uint16_t kNotes = 4;
constexpr std::uint16_t kPhoto = 5;

// Words are lowercase letters only, with no blank or '|', so titles and notes built from them can
// be split on '|' when log lines are replayed.
constexpr const char* kVocabulary[] = {
    "alpha",  "beta",    "gamma",   "delta",  "epsilon", "zeta",    "theta",  "kappa",  "lambda", "sigma",
    "omega",  "river",   "rivers",  "stone",  "stones",  "library", "index",  "record", "paper",  "journal",
    "author", "chapter", "edition", "volume", "press",   "north",   "south",  "winter", "summer", "garden",
    "light",  "lighter", "shadow",  "field",  "fields",  "method",  "theory", "data",   "and",    "the",
};

// Fixed fields only; Notes and Photo are written separately through PutBlobValue.
void SetRow(TDataCursor& cursor, std::uint8_t* record, const TStressRow& row) {
  PutInteger(cursor.FieldDesc(kId), record, row.Id);
  PutString(cursor.FieldDesc(kTitle), record, row.Title);
  PutSmallInt(cursor.FieldDesc(kYear), record, row.Year);
}

// Two lowercase digits per byte, high nibble first, e.g. byte 0xA5 gives "a5". This keeps photo
// bytes such as '|' or a newline out of the line-based log.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Inverse of Hex; it expects lowercase digits as Hex writes them, e.g. "0a" gives 0 << 4 | 10, the
// byte 10. A trailing odd character is dropped by the i + 1 < size test.
std::string Unhex(const std::string& text) {
  std::string out;
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(value(text[i]) << 4 | value(text[i + 1]));
  }
  return out;
}

}  // namespace

TTableCreateParams StressTableParams() {
  TTableCreateParams params = CursorTableParams(true);
  // Adds the ByYear index on field 3 (Year) to the cursor-test table's fields and indexes.
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByYear", {3}, false));
  return params;
}

// Uses a session of its own and an exclusive table, closed again before the session goes out of
// scope.
void CreateStressTable(const std::string& folder) {
  TDataSession session;
  TDataDirectory* database = session.OpenDirectory("", folder, false);
  TDataTable table(*database);
  table.SetTableName(kStressTable);
  table.SetExclusive(true);
  table.CreateTable(StressTableParams());
  table.Close(false);
}

// --- Random values --------------------------------------------------------------------

std::uint64_t TStressRandom::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Stops at the first word that would push the length over maxBytes, counting a separating blank
// even before the first word. E.g. with maxBytes 19, "library index" (13) plus "journal" would
// need 13 + 1 + 7 = 21, so the result stays "library index". n = 0 gives "".
std::string TStressRandom::Words(std::uint32_t n, std::size_t maxBytes) {
  std::string out;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string word = kVocabulary[Below(std::size(kVocabulary))];
    if (out.size() + 1 + word.size() > maxBytes) break;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Every byte value from 0 to 255 can occur.
std::string TStressRandom::Bytes(std::uint32_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(Below(256));
  return out;
}

// Year lies in 1900..2099 and the title holds 1 to 3 words within 19 bytes. Notes are drawn 75% of
// the time and may still be empty, since the word count can be 0. A photo of 1..1500 bytes comes
// 20% of the time.
TStressRow RandomRow(TStressRandom& random, std::int32_t id) {
  TStressRow row;
  row.Id = id;
  row.Year = static_cast<std::int16_t>(1900 + random.Below(200));
  row.Title = random.Words(1 + random.Below(3), 19);
  if (random.Chance(75)) row.Notes = random.Words(random.Below(600), 4000);
  if (random.Chance(20)) row.Photo = random.Bytes(1 + random.Below(1500));
  return row;
}

// --- Logs ------------------------------------------------------------------------------

std::string WrittenLine(const TStressRow& row) {
  // Format "W id year title|notes|hexphoto". The title may contain blanks, so it runs from after
  // the year to the first '|'. E.g. id 7, year 1950, title "alpha beta", no notes, photo byte 1
  // gives "W 7 1950 alpha beta||01".
  return "W " + std::to_string(row.Id) + " " + std::to_string(row.Year) + " " + row.Title + "|" + row.Notes + "|" +
         Hex(row.Photo);
}

std::string DeletedLine(std::int32_t id) { return "D " + std::to_string(id); }

TCommitLog::TCommitLog(const std::string& path) {
  // O_APPEND places every write at the current end of the file; O_CLOEXEC keeps the descriptor out
  // of programs the process executes.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot open the log " + path);
}

TCommitLog::~TCommitLog() {
  if (fd_ >= 0) ::close(fd_);
}

// All lines are joined into one buffer, so a batch normally goes out in a single write(). The loop
// resumes after a partial write and retries on EINTR. A zero result or any other error throws. An
// empty batch writes nothing.
void TCommitLog::Write(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write the log");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Logs are replayed in the order given, so a later line for an id replaces an earlier one, even
// across logs. A log that cannot be opened yields no lines and adds nothing.
std::map<std::int32_t, TStressRow> ReplayCommitLogs(const std::vector<std::string>& paths) {
  std::map<std::int32_t, TStressRow> rows;
  for (const std::string& path : paths) {
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::istringstream fields(line);
      std::string kind;
      TStressRow row;
      fields >> kind >> row.Id;
      bool parsed = !fields.fail();
      // A delete needs only the id, and erasing an id that was never written is a no-op.
      if (parsed && kind == "D") {
        rows.erase(row.Id);
        continue;
      }
      int year = 0;
      fields >> year;
      // Skips the single blank after the year, so rest starts at the title.
      fields.get();
      std::string rest;
      std::getline(fields, rest);
      const std::size_t bar1 = rest.find('|');
      const std::size_t bar2 = bar1 == std::string::npos ? bar1 : rest.find('|', bar1 + 1);
      // A blank line, an unknown kind, a bad id or year (the failed stream leaves rest empty), or
      // fewer than two bars all end up here, and the error names the log and the line number.
      parsed = parsed && kind == "W" && bar2 != std::string::npos;
      if (!parsed) throw std::runtime_error(path + ":" + std::to_string(number) + ": unreadable log line");
      row.Year = static_cast<std::int16_t>(year);
      row.Title = rest.substr(0, bar1);
      row.Notes = rest.substr(bar1 + 1, bar2 - bar1 - 1);
      row.Photo = Unhex(rest.substr(bar2 + 1));
      rows[row.Id] = row;
    }
  }
  return rows;
}

// --- Client ---------------------------------------------------------------------------

TStressClient::TStressClient(const std::string& folder) {
  // Lock waits yield the processor instead of sleeping, and up to 50 retries of wait time 1 are
  // made before a lock attempt fails.
  Session.SetSleepFunction([](std::uint32_t) { ::sched_yield(); });
  Session.SetLockRetryCount(50);
  Session.SetLockWaitTime(1);
  Database = Session.OpenDirectory("", folder, false);
  Cursor = std::make_unique<TDataCursor>(Database);
  Cursor->SetTableName(kStressTable);
  Cursor->Open();
  // Back on the primary index, which Seek and ReadAll rely on.
  Cursor->SetIndexName("");
  record_.assign(Cursor->RecordSize, 0);
}

TStressClient::~TStressClient() = default;

// stored = false is for a new record: an empty value is skipped so the field stays null. stored =
// true is for a modification: even an empty value opens and truncates the BLOB, clearing the old
// content. Each step's result goes through CheckBlobResult with the field's name.
void TStressClient::PutBlobValue(std::uint16_t field, std::uint8_t* record, const std::string& value, bool stored) {
  if (!stored && value.empty()) return;
  std::int32_t size = 0;
  const std::string name(Cursor->FieldDesc(field).FieldName());
  Cursor->CheckBlobResult(Cursor->OpenBlob(field, record, TDataCursor::bmReadWrite, false, false, size), name);
  Cursor->CheckBlobResult(Cursor->TruncateBlob(field, record, 0, false), name);
  if (!value.empty()) {
    Cursor->CheckBlobResult(
        Cursor->PutBlob(field, record, 0, value.data(), static_cast<std::int32_t>(value.size()), false), name);
  }
}

// Fixed fields are read straight from the buffer at FieldOffset() + 1, past the first byte at each
// field's offset. The title ends at its first NUL or at PhysicalSize. A null BLOB leaves its
// string empty, so null and empty compare equal in TStressRow.
TStressRow TStressClient::RowOf(std::uint8_t* record, bool withBlobs) {
  TDataCursor& c = *Cursor;
  TStressRow row;
  row.Id = GetLEInt32(record + c.FieldDesc(kId).FieldOffset() + 1);
  const char* title = reinterpret_cast<const char*>(record + c.FieldDesc(kTitle).FieldOffset() + 1);
  row.Title.assign(title, strnlen(title, c.FieldDesc(kTitle).PhysicalSize()));
  row.Year = static_cast<std::int16_t>(GetLEInt16(record + c.FieldDesc(kYear).FieldOffset() + 1));
  if (!withBlobs) return row;
  for (std::uint16_t field : {kNotes, kPhoto}) {
    bool isNull = true;
    c.GetFieldValue(field, record, nullptr, isNull);
    if (isNull) continue;
    const std::string name(c.FieldDesc(field).FieldName());
    std::int32_t size = 0;
    c.CheckBlobResult(c.OpenBlob(field, record, TDataCursor::bmRead, false, true, size), name);
    std::string value(static_cast<std::size_t>(size), '\0');
    std::int32_t read = 0;
    // The read's result is checked only after FreeBlob, so the BLOB is freed even when the read
    // failed.
    const std::uint16_t code = c.GetBlob(field, record, 0, value.data(), size, read, false);
    c.CheckBlobResult(c.FreeBlob(field, record, false, true), name);
    c.CheckBlobResult(code, name);
    (field == kNotes ? row.Notes : row.Photo) = value;
  }
  return row;
}

// Only the id is set in the key buffer. A found position counts only when the record read has
// exactly this id.
bool TStressClient::Seek(std::int32_t id) {
  std::vector<std::uint8_t> key(Cursor->RecordSize, 0);
  PutInteger(Cursor->FieldDesc(kId), key.data(), id);
  if (!Cursor->Find(false, key.data(), record_.data(), 0, false, 0)) return false;
  return GetLEInt32(record_.data() + Cursor->FieldDesc(kId).FieldOffset() + 1) == id;
}

void TStressClient::Append(const TStressRow& row) {
  std::vector<std::uint8_t> record(Cursor->RecordSize, 0);
  Cursor->InitRecord(record.data());
  SetRow(*Cursor, record.data(), row);
  PutBlobValue(kNotes, record.data(), row.Notes, false);
  PutBlobValue(kPhoto, record.data(), row.Photo, false);
  Cursor->AppendRecord(record.data(), false);
  // Written: the values opened for it are closed, as a dataset's post does.
  Cursor->FreeAllBlobs(true);
}

std::optional<TStressRow> TStressClient::Read(std::int32_t id) {
  if (!Seek(id)) return std::nullopt;
  return RowOf(record_.data(), true);
}

std::optional<TStressRow> TStressClient::ReadFixed(std::int32_t id) {
  if (!Seek(id)) return std::nullopt;
  return RowOf(record_.data(), false);
}

// GetCurrentRecord with true takes the record lock, and CancelRecord releases it. If RowOf throws,
// the lock is still held until Recover runs.
bool TStressClient::ReadLocked(std::int32_t id, TStressRow& out) {
  if (!Seek(id)) return false;
  if (Cursor->GetCurrentRecord(record_.data(), true) != 0) return false;
  out = RowOf(record_.data(), true);
  Cursor->CancelRecord();
  return true;
}

void TStressClient::Modify(const TStressRow& row) {
  if (!Seek(row.Id)) throw std::logic_error("no record " + std::to_string(row.Id) + " to modify");
  if (Cursor->GetCurrentRecord(record_.data(), true) != 0) {
    throw std::logic_error("record " + std::to_string(row.Id) + " went away");
  }
  // Edits go into a copy, so record_ keeps the old image that before is read from.
  std::vector<std::uint8_t> edit = record_;
  const TStressRow before = RowOf(record_.data(), true);
  SetRow(*Cursor, edit.data(), row);
  // Unchanged values stay closed: the write keeps their chains.
  if (row.Notes != before.Notes) PutBlobValue(kNotes, edit.data(), row.Notes, true);
  if (row.Photo != before.Photo) PutBlobValue(kPhoto, edit.data(), row.Photo, true);
  Cursor->ModifyRecord(edit.data(), true, false);
  Cursor->FreeAllBlobs(true);
}

void TStressClient::Remove(std::int32_t id) {
  if (!Seek(id)) throw std::logic_error("no record " + std::to_string(id) + " to delete");
  if (Cursor->GetCurrentRecord(record_.data(), true) != 0) {
    throw std::logic_error("record " + std::to_string(id) + " went away");
  }
  Cursor->DeleteRecord(record_.data(), false);
}

// Records are read and discarded; the walk stops early at the index's end. Switching back to the
// primary index keeps Seek and ReadAll working.
void TStressClient::Scan(std::string_view index, int count) {
  Cursor->SetIndexName(index);
  Cursor->SetToBegin();
  for (int i = 0; i < count && Cursor->GetNextRecord(record_.data()) == 0; ++i) {
  }
  Cursor->SetIndexName("");
}

// Walks the primary index; since each id is the primary key, no map entry is overwritten.
std::map<std::int32_t, TStressRow> TStressClient::ReadAll() {
  std::map<std::int32_t, TStressRow> rows;
  Cursor->SetIndexName("");
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(record_.data()) == 0) {
    const TStressRow row = RowOf(record_.data(), true);
    rows[row.Id] = row;
  }
  return rows;
}

// Each step has its own try so the lock is cancelled even if freeing BLOBs throws; all exceptions
// are swallowed.
void TStressClient::Recover() {
  try {
    Cursor->FreeAllBlobs(true);
  } catch (...) {
  }
  try {
    Cursor->CancelRecord();
  } catch (...) {
  }
}

// --- Maintenance and comparison ---------------------------------------------------------

bool RunTableRepair(const std::string& folder, bool verifyOnly, std::vector<std::string>& log) {
  // The cursor is set up but never opened; each repair line the callback receives is appended to
  // log, and the callback always returns true.
  TDataSession session;
  session.SetSleepFunction([](std::uint32_t) { ::sched_yield(); });
  TDataDirectory* database = session.OpenDirectory("", folder, false);
  TDataCursor cursor(database);
  cursor.SetTableName(kStressTable);
  cursor.SetExclusive(true);
  cursor.SetRepairLogCallback([&log](TDataCursor*, std::string_view line) {
    log.emplace_back(line);
    return true;
  });
  return cursor.RepairTable(verifyOnly, false, false, true, false);
}

// First lists expected rows that are missing or differ, then stored rows not expected. Only 20
// lines are kept while counting goes on, e.g. 25 differences give 20 lines plus "... 5 more".
// Equal maps give "".
std::string DescribeDifferences(const std::map<std::int32_t, TStressRow>& expected,
                                const std::map<std::int32_t, TStressRow>& actual) {
  auto brief = [](const TStressRow& r) {
    return "'" + r.Title + "' " + std::to_string(r.Year) + ", notes " + std::to_string(r.Notes.size()) +
           " bytes, photo " + std::to_string(r.Photo.size()) + " bytes";
  };
  std::string out;
  int lines = 0;
  auto add = [&](const std::string& line) {
    if (++lines <= 20) out += line + "\n";
  };
  for (const auto& [id, row] : expected) {
    const auto it = actual.find(id);
    if (it == actual.end()) {
      add("missing " + std::to_string(id) + ": " + brief(row));
    } else if (!(it->second == row)) {
      add("differs " + std::to_string(id) + ": expected " + brief(row) + "; stored " + brief(it->second) +
          (it->second.Notes != row.Notes ? " (notes differ)" : "") +
          (it->second.Photo != row.Photo ? " (photo differs)" : ""));
    }
  }
  for (const auto& [id, row] : actual) {
    if (expected.count(id) == 0) add("unexpected " + std::to_string(id) + ": " + brief(row));
  }
  if (lines > 20) out += "... " + std::to_string(lines - 20) + " more\n";
  return out;
}

}  // namespace lumora::testing
