#pragma once
// One template of a sub-style, kept in both of its stored forms:
//
//   sequence  the generic labels in template order, each followed by ", ":
//             "Authors, Title, "
//   detail    the entries in template order, each
//             label "{ " codes " }" label "; "
//             "Authors{ bf()bf ... }Authors; Title{ bf()bf ... }Title; "
//
// Every operation rewrites both, so they always hold the same labels in the
// same order. Entries are addressed by their position. A search for the
// boundary texts of an entry's neighbours (" }" previous "; " label "{ ")
// cannot tell apart two entries with the same neighbours, such as two
// "Static Text" entries between the same fields, and would act on the first
// of them; by position each command acts on the entry the user chose. The
// texts written are the same as such a search writes wherever it finds the
// right entry.
//
// An entry's text is kept as it was read. A detail that lost its final
// blank (ends in ";") gets the blank back before anything is inserted, and
// an entry moved to another place is written with its full "; ".

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::styles {

// "citDetail" (Cit_sequence, Cit_detail) or "bibDetail" (Bib_sequence,
// Bib_detail).
enum class TemplateKind { Cit, Bib };
std::string_view DetailKindName(TemplateKind kind);

class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The labels of a sequence, item by item: the text before the first ","; the
// "," and the one character after it are dropped; reading stops when
// nothing is left (a rest without "," is the last item).
std::vector<std::string> formDefSeperateSequence(std::string_view sequence);
// Every label followed by ", ".
std::string SequenceText(const std::vector<std::string>& labels);
// label "{ " codes " }" label "; ".
std::string EntryText(std::string_view label, std::string_view codes);

// The code string of a new entry, by generic label.
std::string fieldDefault(std::string_view label);

// The field dialog that edits an entry: "Authors", "Journal", "Start Page",
// "End Page", "Cited Pages", "Date", "Static Text" or "Generic".
std::string dialogFor(std::string_view label, std::string_view refType);

// What a field dialog is given: the detail kind, the entry's position, and
// the generic labels of the entry, the one before and the one after (empty
// when there is none).
struct EntryAddress {
  TemplateKind kind = TemplateKind::Cit;
  std::size_t index = 0;
  std::string previous, label, next;
  bool operator==(const EntryAddress&) const = default;
};

class Template {
 public:
  Template() = default;
  // Reads the detail entry by entry. With a sequence, the sequence must
  // hold the same labels in the same order. Raises TemplateError on a
  // detail that is not a list of entries or does not match its sequence.
  static Template Read(std::string_view detail, std::optional<std::string_view> sequence = std::nullopt);

  std::string Sequence() const;
  std::string Detail() const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::string& Label(std::size_t i) const { return entries_.at(i).label; }
  std::vector<std::string> Labels() const;
  EntryAddress Address(TemplateKind kind, std::size_t i) const;

  // The text between the entry's label + "{ " and " }" + label.
  std::string entryCodes(std::size_t i) const;
  // Replaces it (a field dialog's OK).
  void setEntryCodes(std::size_t i, std::string_view codes);

  // Inserts a new entry with fieldDefault(label) so that it becomes entry
  // `at` (0 to size()).
  void addField(std::size_t at, std::string_view label);
  void delField(std::size_t i);
  // Removes entry i and returns its text, for pasteField.
  std::string cutField(std::size_t i);
  // Inserts an entry text taken by cutField so that it becomes entry `at`.
  void pasteField(std::size_t at, std::string_view entryText);

 private:
  struct Entry {
    std::string label;
    std::string text;  // as stored, label "{ " ... "; "
  };
  void Insert(std::size_t at, Entry entry);

  std::vector<Entry> entries_;
};

}  // namespace lumora::styles
