/*
 * Turns a loaded Vocab into the installation's text files and writes them as one set.
 * BuildOutputFiles walks the scheme indices, types, fields and lists of the Vocab, and Lines ends
 * every line with CR LF. WriteOutputFiles first writes each file under a temporary name and
 * renames the files into place only after all of them were written. SortsBefore orders the sorted
 * lists, and OutputLines splits a generated text back into lines.
 */
#include "tools/lumora-datagen/vocab_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "tools/lumora-datagen/source_text.h"
#include "tools/lumora-datagen/vocab_error.h"

namespace lumora::vocab {

namespace fs = std::filesystem;

// Ties between texts that fold to the same form are broken by raw bytes, which keeps the order
// strict. For example "Book" sorts before "book" because 'B' is 0x42 and 'b' is 0x62.
bool SortsBefore(const std::string& a, const std::string& b) {
  const std::string fa = FoldCase(a), fb = FoldCase(b);
  return fa != fb ? fa < fb : a < b;
}

namespace {

// Every line, the last one too, gets CR LF, so trailing empty lines survive. An empty vector gives
// an empty text.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Doubles each single quote: O'Brien becomes 'O''Brien'.
std::string SqlString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

// Splits only at CR LF, so a lone LF stays inside a line. A final CR LF adds no trailing empty
// line, while inner empty lines are kept: "a\r\n\r\nb\r\n" gives {"a", "", "b"}.
std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<OutputFile> BuildOutputFiles(const Vocab& vocab) {
  std::vector<OutputFile> out;
  const auto add = [&](std::string path, const std::vector<std::string>& lines) {
    out.push_back({std::move(path), Lines(lines)});
  };

  // Label scheme and the reference-type folder.
  std::vector<std::string> scheme_names, generic, import_generic{kReferenceTypeImportName};
  // vocab.scheme is sorted by scheme position, so the names and generic labels come out parallel.
  // The import list skips the record-ID field.
  for (size_t index : vocab.scheme) {
    const BibField& f = vocab.fields[index];
    scheme_names.push_back(f.name);
    generic.push_back(f.generic_label);
    if (IsImportField(f)) import_generic.push_back(f.generic_label);
  }
  std::vector<std::string> type_names;
  for (const RefType& t : vocab.types) type_names.push_back(t.name);
  // Only refTypes.txt is sorted by name; the ID-ordered files are built below.
  std::sort(type_names.begin(), type_names.end(), SortsBefore);
  add("refTypes/refTypes.txt", type_names);
  add("refTypes/genFldName.txt", scheme_names);
  add("refTypes/generic.txt", generic);
  add("import/Generic.txt", import_generic);
  for (const TypeLabels& t : vocab.labels) {
    add("refTypes/" + t.type + ".txt", t.labels);
    std::vector<std::string> imports{kReferenceTypeImportName};
    // Filters by the same IsImportField test as import/Generic.txt, so the lines of both import
    // files stay parallel.
    for (size_t k = 0; k < vocab.scheme.size(); ++k) {
      if (IsImportField(vocab.fields[vocab.scheme[k]])) imports.push_back(t.import_labels[k]);
    }
    add("import/" + t.type + ".txt", imports);
  }

  // Type numbers: the record-type list and the global table's seed.
  std::vector<const RefType*> by_id;
  for (const RefType& t : vocab.types) by_id.push_back(&t);
  // Orders by numeric ID, so the ID is written both as the number after "=" and as a quoted SQL
  // string.
  std::sort(by_id.begin(), by_id.end(), [](const RefType* a, const RefType* b) { return a->id < b->id; });
  std::vector<std::string> ref_type, seed;
  for (const RefType* t : by_id) {
    ref_type.push_back(t->name + "=" + std::to_string(t->id));
    seed.push_back("INSERT INTO \"bib_type\" VALUES (" + SqlString(t->name) + ", " +
                   SqlString(std::to_string(t->id)) + ");");
  }
  add("Global/ref_type.txt", ref_type);
  add("Global/bib_type.sql", seed);

  // Display labels and the shipped lists of the references window.
  std::vector<const BibField*> shown;
  // Only fields with a display label appear. fields.txt and fldFldName.txt are built from the same
  // sorted list, so they stay parallel.
  for (const BibField& f : vocab.fields) {
    if (!f.display_label.empty()) shown.push_back(&f);
  }
  std::sort(shown.begin(), shown.end(),
            [](const BibField* a, const BibField* b) { return SortsBefore(a->display_label, b->display_label); });
  std::vector<std::string> fields, fld_names, dup;
  for (const BibField* f : shown) {
    fields.push_back(f->display_label);
    fld_names.push_back(f->name);
    if (f->dup) dup.push_back(f->display_label);
  }
  add("Global/fields.txt", fields);
  add("Global/fldFldName.txt", fld_names);
  add("Global/dupCheckFields.txt", dup);

  // Keying by grid column puts the columns in grid order. LoadFields has already checked that the
  // columns run 1..n.
  std::map<int, std::string> grid;
  for (const BibField& f : vocab.fields) {
    if (f.grid != 0) grid[f.grid] = f.name;
  }
  std::vector<std::string> grid_names;
  for (const auto& [column, name] : grid) grid_names.push_back(name);
  add("Global/bibGridFlds.txt", grid_names);

  std::vector<std::string> spell;
  // Spelling fields come in scheme order and are written as generic labels.
  for (size_t index : vocab.scheme) {
    if (vocab.fields[index].spell) spell.push_back(vocab.fields[index].generic_label);
  }
  add("Global/spell_fields.txt", spell);

  for (const FieldList& list : vocab.lists) add("Global/" + list.name + ".txt", list.entries);
  return out;
}

void WriteOutputFiles(const std::string& out_dir, const std::vector<OutputFile>& files) {
  std::vector<std::pair<fs::path, fs::path>> written;  // temporary name, final name
  const auto discard = [&] {
    std::error_code ignored;
    for (const auto& [tmp, final_path] : written) fs::remove(tmp, ignored);
  };
  for (const OutputFile& file : files) {
    const fs::path target = fs::path(out_dir) / file.path;
    // The temporary file sits beside its target, so the final rename stays within one folder.
    const fs::path tmp = target.string() + ".datagen-tmp";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      // Removes the temporaries written so far before raising; RaiseAt never returns.
      discard();
      RaiseAt(target.parent_path().string(), 0, "cannot be created: " + ec.message());
    }
    std::ofstream stream(tmp, std::ios::binary | std::ios::trunc);
    // A stream that failed to open is not recorded. Its write and close leave it failed, and the
    // check below raises.
    if (stream) written.emplace_back(tmp, target);
    stream.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
    stream.close();
    if (!stream) {
      discard();
      RaiseAt(target.string(), 0, "cannot be written");
    }
  }
  // Renaming starts only after every file is written, so a write failure never replaces an
  // existing file.
  for (const auto& [tmp, target] : written) {
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
      discard();
      RaiseAt(target.string(), 0, "cannot be put in place: " + ec.message());
    }
  }
}

}  // namespace lumora::vocab
