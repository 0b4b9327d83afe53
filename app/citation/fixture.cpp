/*
 * Parses a fixture's JSON, checks every key and value, and fills one Fixture. Any mismatch throws
 * EFixtureError with the fixture's name and a JSON path. FixtureReader takes the top-level keys in
 * the object's iteration order, which nlohmann::json sorts by key, and hands each to its own
 * reader. ReadFormatSeed reads tab-separated seed files on its own and also serves "style_seed".
 * The Fixture's Make methods then build in-memory stores, dates settings and case words from the
 * collected data, each call building a new one.
 */
#include "app/citation/fixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/sys/text_file.h"

namespace lumora::citation {

EFixtureError::~EFixtureError() = default;

namespace {

using nlohmann::json;

// Reads one fixture, keeping the file name for every message.
class FixtureReader {
 public:
  FixtureReader(std::string name, std::string baseDir) : name_(std::move(name)), baseDir_(std::move(baseDir)) {}

  Fixture Read(const std::string& text) {
    json root;
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      // e.byte is the parser's byte position in the text, so the message points into the file, not
      // at a JSON path.
      throw EFixtureError(name_ + ": not valid JSON at byte " + std::to_string(e.byte));
    }
    Fixture f;
    RequireObject(root, "");
    // Checked before the loop, so the clash is reported before either list is read.
    if (root.contains("case_words") && root.contains("case_word_file"))
      Fail("/case_word_file", "\"case_words\" and \"case_word_file\" exclude each other");
    // Keys arrive sorted, so the first unknown or faulty key in that order is the one reported.
    for (const auto& [key, value] : root.items()) {
      const std::string path = "/" + key;
      if (key == "styles") ReadStyles(value, path, f);
      else if (key == "references") ReadReferences(value, path, f);
      else if (key == "journal_names") ReadJournalNames(value, path, f);
      else if (key == "labels") f.labels = ReadLabels(value, path);
      else if (key == "label_files") f.labels = ReadLabelFiles(value, path);
      else if (key == "settings") ReadSettings(value, path, f);
      else if (key == "case_words") f.caseWords = ReadTextList(value, path);
      else if (key == "case_word_file") f.caseWords = ReadCaseWordFile(value, path);
      else if (key == "short_date_format") f.shortDateFormat = Text(value, path);
      else if (key == "style_seed") ReadStyleSeed(value, path, f);
      else if (key == "date_separator") f.dateSeparator = Separator(value, path);
      else Fail(path, "unknown key");
    }
    // Checked after the loop, so with sorted keys "label_files" is read first and a missing label
    // file is reported before this clash.
    if (root.contains("labels") && root.contains("label_files")) Fail("/label_files", "\"labels\" and \"label_files\" exclude each other");
    return f;
  }

 private:
  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    // The root's empty path shows as "/"; a message reads like "name: /styles/0/rows/1/Ref_tipe:
    // unknown key".
    throw EFixtureError(name_ + ": " + (path.empty() ? std::string("/") : path) + ": " + what);
  }

  void RequireObject(const json& v, const std::string& path) const {
    if (!v.is_object()) Fail(path, "an object is expected");
  }
  void RequireArray(const json& v, const std::string& path) const {
    if (!v.is_array()) Fail(path, "an array is expected");
  }
  std::string Text(const json& v, const std::string& path) const {
    if (!v.is_string()) Fail(path, "a text is expected");
    return v.get<std::string>();
  }
  // A field value: a text, or a whole number written as its decimal text.
  std::string Value(const json& v, const std::string& path) const {
    if (v.is_string()) return v.get<std::string>();
    // dump() of an integer is its decimal text, so 2021 becomes "2021"; floats, booleans, null,
    // arrays and objects reach Fail.
    if (v.is_number_integer()) return v.dump();
    Fail(path, "a text or a whole number is expected");
  }
  char Separator(const json& v, const std::string& path) const {
    const std::string text = Text(v, path);
    // Exactly one byte below 0x80, so any multi-byte UTF-8 character fails the size test.
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80) Fail(path, "one ASCII character is expected");
    return text[0];
  }
  std::vector<std::string> ReadTextList(const json& v, const std::string& path) const {
    RequireArray(v, path);
    std::vector<std::string> out;
    // Each element gets its own path, such as "/case_words/2".
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(Text(v[i], path + "/" + std::to_string(i)));
    return out;
  }

  void ReadStyles(const json& v, const std::string& path, Fixture& f) {
    RequireArray(v, path);
    // One set for all styles of this call, so the same (Journal_abbr, Ref_type) pair is refused
    // even across two styles of one name.
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string stylePath = path + "/" + std::to_string(i);
      const json& style = v[i];
      RequireObject(style, stylePath);
      std::string name;
      bool haveName = false;
      for (const auto& [key, value] : style.items()) {
        if (key == "name") {
          name = Text(value, stylePath + "/name");
          haveName = true;
        } else if (key != "rows") {
          Fail(stylePath + "/" + key, "unknown key");
        }
      }
      if (!haveName) Fail(stylePath, "a style needs a \"name\"");
      // "rows" is checked only after every key has been checked, so an unknown key is reported
      // before a missing "rows".
      if (!style.contains("rows")) Fail(stylePath, "a style needs \"rows\"");
      const json& rows = style["rows"];
      RequireArray(rows, stylePath + "/rows");
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string rowPath = stylePath + "/rows/" + std::to_string(r);
        FormatRow row = ReadRow(rows[r], rowPath, name);
        // The pair uses the row's final Journal_abbr, which a raw "Journal_abbr" key may have
        // replaced.
        if (!seen.insert({row.Journal_abbr(), row.Ref_type()}).second) {
          Fail(rowPath, "a second row for \"" + row.Journal_abbr() + "\", \"" + row.Ref_type() + "\"");
        }
        f.styleRows.push_back(std::move(row));
      }
    }
  }

  FormatRow ReadRow(const json& v, const std::string& path, const std::string& styleName) {
    RequireObject(v, path);
    FormatRow row;
    // Set before the key loop so that a raw "Journal_abbr" key in the row overrides the style's
    // name.
    row.Field(FormatField::Journal_abbr) = styleName;
    bool haveType = false;
    bool rawCit = false, rawBib = false, itemsCit = false, itemsBib = false;
    for (const auto& [key, value] : v.items()) {
      const std::string keyPath = path + "/" + key;
      // Items fill both the sequence and the detail field. The flags are compared after the loop,
      // so a raw sequence or detail given as well is refused whichever key comes first.
      if (key == "Cit_items" || key == "Bib_items") {
        const auto items = ReadItems(value, keyPath);
        const bool cit = key == "Cit_items";
        row.Field(cit ? FormatField::Cit_sequence : FormatField::Bib_sequence) = SequenceOfItems(items);
        row.Field(cit ? FormatField::Cit_detail : FormatField::Bib_detail) = DetailOfItems(items);
        (cit ? itemsCit : itemsBib) = true;
        continue;
      }
      // Field names as the table spells them, exactly.
      int position = -1;
      // Exact, case-sensitive match against the table's names; with no match position stays -1 and
      // the key is refused.
      for (int i = 0; i < kFormatFieldCount; ++i) {
        if (kFormatFieldNames[static_cast<std::size_t>(i)] == key) position = i;
      }
      if (position < 0) Fail(keyPath, "unknown key");
      // Raw format fields must be texts; a number is refused here, unlike in references.
      row.fields[static_cast<std::size_t>(position)] = Text(value, keyPath);
      const auto field = static_cast<FormatField>(position);
      if (field == FormatField::Ref_type) haveType = true;
      if (field == FormatField::Cit_sequence || field == FormatField::Cit_detail) rawCit = true;
      if (field == FormatField::Bib_sequence || field == FormatField::Bib_detail) rawBib = true;
    }
    if (!haveType) Fail(path, "a row needs \"Ref_type\"");
    if (rawCit && itemsCit) Fail(path + "/Cit_items", "the citation template is given raw as well");
    if (rawBib && itemsBib) Fail(path + "/Bib_items", "the bibliography template is given raw as well");
    return row;
  }

  std::vector<std::pair<std::string, std::string>> ReadItems(const json& v, const std::string& path) const {
    RequireArray(v, path);
    std::vector<std::pair<std::string, std::string>> items;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string itemPath = path + "/" + std::to_string(i);
      const json& item = v[i];
      // Each item must be an array of exactly two texts: the label, then its code string.
      if (!item.is_array() || item.size() != 2) Fail(itemPath, "a pair [label, codes] is expected");
      items.emplace_back(Text(item[0], itemPath + "/0"), Text(item[1], itemPath + "/1"));
    }
    return items;
  }

  void ReadReferences(const json& v, const std::string& path, Fixture& f) const {
    RequireArray(v, path);
    std::set<long long> seen;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string refPath = path + "/" + std::to_string(i);
      const json& ref = v[i];
      RequireObject(ref, refPath);
      ReferenceRecord record;
      bool haveId = false;
      for (const auto& [key, value] : ref.items()) {
        const std::string keyPath = refPath + "/" + key;
        if (key == "Ref_ID") {
          // Ref_ID must be an integer of at least 1. It is stored apart from the fields, and every
          // other key becomes a field in iteration order.
          if (!value.is_number_integer() || value.get<long long>() < 1) Fail(keyPath, "a whole number from 1 up is expected");
          record.refId = value.get<long long>();
          haveId = true;
        } else {
          record.fields.emplace_back(key, Value(value, keyPath));
        }
      }
      if (!haveId) Fail(refPath, "a reference needs \"Ref_ID\"");
      // Duplicates are checked across the whole list.
      if (!seen.insert(record.refId).second) Fail(refPath + "/Ref_ID", "a second reference " + std::to_string(record.refId));
      f.references.push_back(std::move(record));
    }
  }

  void ReadJournalNames(const json& v, const std::string& path, Fixture& f) const {
    RequireArray(v, path);
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string rowPath = path + "/" + std::to_string(i);
      RequireObject(v[i], rowPath);
      JournalNameRow row;
      bool haveOriginal = false;
      for (const auto& [key, value] : v[i].items()) {
        const std::string keyPath = rowPath + "/" + key;
        if (key == "Journal_original") {
          row.original = Text(value, keyPath);
          haveOriginal = true;
        } else if (key == "Journal_full") {
          // Journal_full and Journal_abbr are optional; when absent, names keeps its default
          // values.
          row.names.full = Text(value, keyPath);
        } else if (key == "Journal_abbr") {
          row.names.abbreviation = Text(value, keyPath);
        } else {
          Fail(keyPath, "unknown key");
        }
      }
      if (!haveOriginal) Fail(rowPath, "a journal name needs \"Journal_original\"");
      f.journalNames.push_back(std::move(row));
    }
  }

  // The pointers point into v and are used at once by callers that still hold v.
  std::pair<const json*, const json*> LabelPair(const json& v, const std::string& path) const {
    RequireObject(v, path);
    for (const auto& [key, value] : v.items()) {
      if (key != "generic" && key != "fields") Fail(path + "/" + key, "unknown key");
    }
    if (!v.contains("generic") || !v.contains("fields")) Fail(path, "\"generic\" and \"fields\" are both needed");
    // Both keys are known to exist, so operator[] on the const object only reads them.
    return {&v["generic"], &v["fields"]};
  }

  LabelMap ReadLabels(const json& v, const std::string& path) const {
    auto [generic, fields] = LabelPair(v, path);
    return LabelMap(ReadTextList(*generic, path + "/generic"), ReadTextList(*fields, path + "/fields"));
  }

  LabelMap ReadLabelFiles(const json& v, const std::string& path) const {
    auto [generic, fields] = LabelPair(v, path);
    const std::string labels = Text(*generic, path + "/generic");
    const std::string names = Text(*fields, path + "/fields");
    // Each file's existence is checked before either is loaded, so the error names the JSON key
    // that holds the wrong name.
    for (const auto& [file, filePath] : {std::pair{labels, path + "/generic"}, std::pair{names, path + "/fields"}}) {
      if (!std::filesystem::is_regular_file(std::filesystem::path(baseDir_) / file)) Fail(filePath, "no file \"" + file + "\"");
    }
    return LabelMap::LoadFiles((std::filesystem::path(baseDir_) / labels).string(),
                               (std::filesystem::path(baseDir_) / names).string());
  }

  void ReadStyleSeed(const json& v, const std::string& path, Fixture& f) const {
    // Not checked here: a missing or faulty seed file raises ReadFormatSeed's error, which names
    // the seed file and line, not a JSON path.
    const std::filesystem::path file = std::filesystem::path(baseDir_) / Text(v, path);
    std::set<std::pair<std::string, std::string>> seen;
    // The rows read so far join the duplicate check, so a seed row may not repeat one of them.
    for (const FormatRow& row : f.styleRows) seen.emplace(row.Journal_abbr(), row.Ref_type());
    for (FormatRow& row : ReadFormatSeed(file.string())) {
      if (!seen.emplace(row.Journal_abbr(), row.Ref_type()).second)
        Fail(path, "a second row for \"" + row.Journal_abbr() + "\", \"" + row.Ref_type() + "\"");
      f.styleRows.push_back(std::move(row));
    }
  }

  // The lines of a case word file, read as the engine reads the
  // installation's list.
  std::vector<std::string> ReadCaseWordFile(const json& v, const std::string& path) const {
    // The path is resolved against the fixture's folder, but the message quotes the name as
    // written in the JSON.
    const std::string file = (std::filesystem::path(baseDir_) / Text(v, path)).string();
    std::string bytes;
    if (!sys::ReadFileBytes(file, bytes)) Fail(path, "no file \"" + v.get<std::string>() + "\"");
    // Bytes are decoded to text and then split into lines, one case word per line.
    return sys::SplitTextLines(sys::DecodeTextBytes(bytes));
  }

  void ReadSettings(const json& v, const std::string& path, Fixture& f) const {
    RequireObject(v, path);
    // Every setting value must be a text; pairs are kept in iteration order.
    for (const auto& [key, value] : v.items()) f.settings.emplace_back(key, Text(value, path + "/" + key));
  }

  std::string name_;
  std::string baseDir_;
};

}  // namespace

MemoryStyleStore Fixture::MakeStyleStore() const { return MemoryStyleStore(styleRows); }

MemoryReferenceStore Fixture::MakeReferenceStore() const { return MemoryReferenceStore(references); }

MemoryJournalNameStore Fixture::MakeJournalNameStore() const {
  MemoryJournalNameStore store;
  for (const JournalNameRow& row : journalNames) store.Put(row.original, row.names);
  return store;
}

MemorySettingsStore Fixture::MakeSettingsStore() const {
  MemorySettingsStore store;
  for (const auto& [key, value] : settings) store.Put(key, value);
  return store;
}

sys::FormatSettings Fixture::MakeFormatSettings() const {
  const sys::FormatSettings en_US;
  // Without a short date format the en_US defaults are returned and dateSeparator is not used.
  if (shortDateFormat.empty()) return en_US;
  return en_US.withShortDate(shortDateFormat, dateSeparator);
}

MemoryCaseWords Fixture::MakeCaseWords() const { return MemoryCaseWords(caseWords); }

Fixture LoadFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Read in binary so the bytes reach the parser unchanged. A bare file name has an empty parent
  // path, so its relative names resolve against the current directory.
  if (!in) throw EFixtureError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseFixture(text.str(), path, std::filesystem::path(path).parent_path().string());
}

Fixture ParseFixture(const std::string& text, const std::string& name, const std::string& baseDir) {
  return FixtureReader(name, baseDir).Read(text);
}

namespace {

std::vector<std::string> SplitSeedLine(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field and "a" followed by a tab gives
  // "a" and "".
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char n = line[++i];
      // A backslash before t, n or r gives that control character, before any other character
      // gives that character (so "\\" gives one backslash). A lone backslash at the end of a line
      // falls to the else branch and is kept.
      fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

std::vector<FormatRow> ReadFormatSeed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFixtureError(path + ": cannot be read");
  std::string line;
  if (!std::getline(in, line)) throw EFixtureError(path + ": no header line");
  // A trailing carriage return is dropped, so CRLF files read like LF ones.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<int> positions;
  for (const std::string& name : SplitSeedLine(line)) {
    const int position = FormatFieldPosition(name);
    // FormatFieldPosition gives a negative value for a name that is not a field, so the header
    // must hold field names only.
    if (position < 0) throw EFixtureError(path + ": no field \"" + name + "\"");
    positions.push_back(position);
  }
  std::vector<FormatRow> rows;
  std::set<std::pair<std::string, std::string>> seen;
  // number counts every line from 2, blank ones included, so messages name the real line of the
  // file.
  for (int number = 2; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const std::vector<std::string> values = SplitSeedLine(line);
    if (values.size() != positions.size())
      throw EFixtureError(where + std::to_string(values.size()) + " fields, the header has " +
                          std::to_string(positions.size()));
    FormatRow row;
    // Fields not named in the header stay empty in the row.
    for (std::size_t i = 0; i < values.size(); ++i) row.fields[static_cast<std::size_t>(positions[i])] = values[i];
    // Journal_abbr and Ref_type must both come from the header and hold text, since they key the
    // duplicate check.
    if (row.Journal_abbr().empty() || row.Ref_type().empty())
      throw EFixtureError(where + "a row needs Journal_abbr and Ref_type");
    if (!seen.emplace(row.Journal_abbr(), row.Ref_type()).second)
      throw EFixtureError(where + "a second row for \"" + row.Journal_abbr() + "\", \"" + row.Ref_type() + "\"");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string SequenceOfItems(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out;
  // Example: items ("Authors", …) and ("Year", …) give "Authors, Year, ", with a trailing
  // separator after the last item.
  for (const auto& item : items) out += item.first + ", ";
  return out;
}

std::string DetailOfItems(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out;
  // Example: ("Authors", "nf(1)nf") and ("Year", "") give "Authors{ nf(1)nf }Authors; Year{
  // }Year; ", so empty codes give two blanks inside the braces.
  for (const auto& [label, codes] : items) out += label + "{ " + codes + " }" + label + "; ";
  return out;
}

}  // namespace lumora::citation
