/*
 * Applies one edit to a chosen field across many references, and moves or copies one field into
 * another. GlobalEditValue computes the new value for each operation, using ASCII-only case
 * helpers and the title- and sentence-case converters. GlobalEditChange and MoveOrCopyField refuse
 * an empty field choice and Ref_ID as a target with a message. They then locate each id, read the
 * fields, edit, set and post. Both report progress and return the number of rows written.
 */
#include "app/references/batch/global_edit.h"

#include "app/references/batch/batch_rows.h"

namespace lumora::references {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// First character upper-cased, the rest lower-cased.
std::string Capitalise(std::string_view word) {
  std::string out = LowerAscii(word);
  if (!out.empty()) out[0] = Upper(out[0]);
  return out;
}

// Ref_ID is matched in any letter case.
bool IsKey(std::string_view field) { return field == "Ref_ID" || LowerAscii(field) == "ref_id"; }

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

// Splits on single blanks, each word carrying its trailing blank; a blank is appended so the last
// word is found, then removed. A word starts a sentence at the beginning or after ". " or ": ". A
// case word matched exactly keeps its spelling, such as "DNA"; one matched after lowering becomes
// lower case. Either is capitalised at a sentence start, and any other word is capitalised. With
// {"a", "the"}, "the cat: a tale" becomes "The Cat: A Tale".
std::string TitleCase(std::string_view text, const std::vector<std::string>& caseWords) {
  std::string rest = std::string(text) + " ";
  std::string out;
  std::size_t blank = 0;
  while ((blank = rest.find(' ')) != std::string::npos) {
    std::string word = rest.substr(0, blank + 1);
    const std::string bare = word.substr(0, blank);
    const bool startsSentence = out.empty() || out.ends_with(". ") || out.ends_with(": ");
    bool decided = false;
    for (const std::string& entry : caseWords) {
      if (entry == bare) {
        if (startsSentence) word = Capitalise(word);
        decided = true;
      } else if (entry == LowerAscii(bare)) {
        word = startsSentence ? Capitalise(word) : LowerAscii(word);
        decided = true;
      }
      if (decided) break;
    }
    if (!decided) word = Capitalise(word);
    // Quoted words get their first two characters upper-cased and the rest lowered, giving
    // "\"Word"; a bracketed word also gets its second character upper-cased.
    if (word.starts_with('"') || word.starts_with('\'')) {
      for (std::size_t i = 0; i < word.size(); ++i) word[i] = i < 2 ? Upper(word[i]) : Lower(word[i]);
    } else if ((word.starts_with('(') || word.starts_with('[')) && word.size() > 1) {
      word[1] = Upper(word[1]);
    }
    out += word;
    rest.erase(0, blank + 1);
  }
  out.pop_back();
  // Every character after a hyphen is upper-cased, so "well-known" becomes "Well-Known".
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i - 1] == '-') out[i] = Upper(out[i]);
  }
  return out;
}

// Every word is lowered except the first and any word after one ending in '.' or ':': "the END.
// new start" becomes "The end. New start".
std::string SentenceCase(std::string_view text) {
  // The blank added to find the last word is taken off again, so the text
  // keeps its length.
  const std::string rest = std::string(text) + " ";
  std::string out;
  std::string previous;
  std::size_t start = 0;
  std::size_t blank = 0;
  while ((blank = rest.find(' ', start)) != std::string::npos) {
    const std::string_view word = std::string_view(rest).substr(start, blank + 1 - start);
    const bool capital = out.empty() || previous.ends_with('.') || previous.ends_with(':');
    out += capital ? Capitalise(word) : LowerAscii(word);
    previous = std::string(word.substr(0, word.size() - 1));
    start = blank + 1;
  }
  out.pop_back();
  return out;
}

std::string GlobalEditValue(TGlobalEditOp op, const std::string& value, const std::string& text,
                            const std::vector<std::string>& caseWords) {
  switch (op) {
    // The text box goes in front of the field value; InsertAfter appends it.
    case TGlobalEditOp::InsertBefore: return text + value;
    case TGlobalEditOp::InsertAfter: return value + text;
    case TGlobalEditOp::Replace: return text;
    case TGlobalEditOp::Clear: return {};
    case TGlobalEditOp::TitleCase: return TitleCase(value, caseWords);
    case TGlobalEditOp::SentenceCase: return SentenceCase(value);
    case TGlobalEditOp::LowerCase: return LowerAscii(value);
    case TGlobalEditOp::UpperCase: return UpperAscii(value);
  }
  return value;
}

bool GlobalEditChangeEnabled(TGlobalEditOp op, std::string_view text) {
  // Depends on the enum order: Clear and every operation after it are always enabled.
  return static_cast<int>(op) >= static_cast<int>(TGlobalEditOp::Clear) || !text.empty();
}

int GlobalEditChange(BatchRows& rows, BatchFeedback& feedback, const std::string& field, TGlobalEditOp op,
                     const std::string& text, const std::vector<std::string>& caseWords) {
  if (field.empty()) {
    feedback.Inform(std::string(kSelectEditField));
    return 0;
  }
  if (IsKey(field)) {
    feedback.Inform(std::string(kKeyNotWritable));
    return 0;
  }
  const std::vector<long long> ids = rows.ListIds();
  const auto total = static_cast<long long>(ids.size());
  int written = 0;
  // Progress reports rows written so far, not the position in the list, so skipped references
  // leave it short of the total.
  for (const long long id : ids) {
    if (rows.Locate(id)) {
      const std::string value = FieldValue(rows.Fields(), field).value_or(std::string());
      rows.Edit();
      rows.SetField(field, GlobalEditValue(op, value, text, caseWords));
      rows.Post();
      ++written;
    }
    feedback.Progress(written, total);
  }
  return written;
}

// Reading the setting also creates it with the default, so the next call finds it.
std::string GlobalEditField(EditableSettings& settings) {
  if (const auto value = settings.Read(kGlobalEditFieldKey)) return *value;
  settings.Insert(kGlobalEditFieldKey, "Title");
  return "Title";
}

// For InsertAfter, a destination "Intro" with source "More" gives "Intro. More". If the
// destination already ends with '.', only a blank is added. With ReplaceEntire, an empty source
// clears the destination unless dontMoveEmpty keeps it.
std::string MovedValue(TMoveOption option, const std::string& source, const std::string& destination,
                       bool dontMoveEmpty) {
  switch (option) {
    case TMoveOption::InsertAfter:
      if (destination.empty()) return source;
      return destination + (destination.ends_with('.') ? " " : ". ") + source;
    case TMoveOption::InsertBefore:
      return source + (source.ends_with('.') ? " " : ". ") + destination;
    case TMoveOption::ReplaceEntire:
      if (!source.empty()) return source;
      return dontMoveEmpty ? destination : std::string();
  }
  return destination;
}

int MoveOrCopyField(BatchRows& rows, BatchFeedback& feedback, TMoveRequest request) {
  if (request.Source.empty()) {
    feedback.Inform(std::string(kSelectSourceField));
    return 0;
  }
  if (request.Destination.empty()) {
    feedback.Inform(std::string(kSelectDestinationField));
    return 0;
  }
  if (IsKey(request.Destination)) {
    feedback.Inform(std::string(kKeyNotWritable));
    return 0;
  }
  // The request is taken by value, so forcing a copy here leaves the caller's request unchanged.
  if (IsKey(request.Source)) request.Move = false;
  std::vector<long long> ids = rows.SelectedIds();
  if (ids.size() < 2) ids = rows.ListIds();
  const auto total = static_cast<long long>(ids.size());
  int written = 0;
  feedback.Progress(0, total);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!rows.Locate(ids[i])) continue;
    const std::vector<TFieldText> fields = rows.Fields();
    // Both values are read before the edit, so a move of a field into itself still combines the
    // old texts; the destination is set after the source is cleared and so wins.
    const std::string source = FieldValue(fields, request.Source).value_or(std::string());
    const std::string destination = FieldValue(fields, request.Destination).value_or(std::string());
    rows.Edit();
    if (request.Move) rows.SetField(request.Source, std::string());
    rows.SetField(request.Destination, MovedValue(request.Option, source, destination, request.DontMoveEmpty));
    rows.Post();
    ++written;
    feedback.Progress(static_cast<long long>(i), total);
  }
  return written;
}

}  // namespace lumora::references
