/*
 * Reads and writes the exchange files of import filters and output styles: each stored head row
 * and its sub rows become plain lines framed by the format's marker words, every line is
 * scrambled, and the whole is uuencoded; reading reverses this. Machine is the only reader.
 * ImportExchangeLines feeds it decoded lines classified by KindOf, while BaseOn feeds it lines it
 * has already classified, with the question off, position wrapping on and Based_on set. The
 * machine stores a head row when its header ends and a sub row at its end marker, and keeps the
 * rows that a Yes answer replaced until the next head row begins, so that a failed store can be
 * undone. Export checks each value with CheckTravels before writing it.
 */
#include "app/importexport/exchange_file.h"

#include <algorithm>
#include <optional>

#include "app/core/text_scramble.h"
#include "app/importexport/table_fields.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

enum class LineKind { kValue, kHeadBegin, kSubBegin, kSubEnd, kHeadEnd };

// A line whose kind is already settled, so that BaseOn can pass a value equal to a marker word as
// a plain value.
struct MachineLine {
  LineKind kind;
  std::string text;
};

// The comparison is exact, so the caller decides whether the line is trimmed first; every line
// that is not one of the four marker words is a value.
LineKind KindOf(const ExchangeFormat& f, std::string_view line) {
  if (line == f.headBegin) return LineKind::kHeadBegin;
  if (line == f.subBegin) return LineKind::kSubBegin;
  if (line == f.subEnd) return LineKind::kSubEnd;
  if (line == f.headEnd) return LineKind::kHeadEnd;
  return LineKind::kValue;
}

// Every byte up to and including the blank counts, so tabs, CR, LF and NUL are trimmed; bytes of
// multibyte UTF-8 sequences are 0x80 or above and are never touched.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimControl(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A field map written with the old "/" separator, read as "/\": only inside
// the mf(...)mf part, and only when that part holds no "/\".
std::string ConvertOldFieldMap(const std::string& detail) {
  const std::size_t open = detail.find("mf(");
  const std::size_t close = detail.find(")mf");
  // With no "mf(", no ")mf", or a ")mf" that ends before the part opens, the detail is returned
  // unchanged.
  if (open == std::string::npos || close == std::string::npos || close < open + 3) return detail;
  const std::string part = detail.substr(open + 3, close - open - 3);
  // A part that already uses "/\" or has no "/" at all is left alone, so the conversion is never
  // applied twice.
  if (part.find("/\\") != std::string::npos || part.find('/') == std::string::npos) return detail;
  std::string converted;
  for (char c : part) {
    converted += c;
    if (c == '/') converted += '\\';
  }
  // Example: "x mf(a/b)mf y" has the part "a/b", which becomes "a/\b", giving "x mf(a/\b)mf y".
  return detail.substr(0, open + 3) + converted + detail.substr(close);
}

// The state machine of the reader and of the copy command.
class Machine {
 public:
  // The defaults are the import's; BaseOn turns the question off, turns wrapping on and sets
  // basedOn.
  struct Options {
    bool ask = true;          // the overwrite question (import) or none (copy)
    bool wrapPositions = false;  // the copy fills from position 0 again
    std::string basedOn;         // the copy: Based_on at the header's end
  };

  // The field positions are looked up once by name; a negative position never matches in Fill and
  // is tested in EndHeader, so a table without that field turns the step off.
  Machine(const ExchangeFormat& format, RowGroupStore& store, const OverwriteQuestion& ask, Options options)
      : f_(format), store_(store), ask_(ask), options_(std::move(options)),
        headSize_(store.HeadFields().size()), subSize_(store.SubFields().size()),
        subDetail_(FieldPosition(store.SubFields(), "filterDetail")),
        basedOnField_(FieldPosition(store.HeadFields(), "Based_on")) {}

  void Feed(const MachineLine& line) {
    switch (line.kind) {
      case LineKind::kHeadBegin:
        // A new head marker while a header is still open closes that header first, with its
        // overwrite test and its store.
        if (inHeader_) EndHeader();
        // The rows kept for undo belong to the previous head row, which is now complete, so they
        // are dropped and never restored.
        replaced_.reset();
        head_ = Row(headSize_);
        headStored_ = false;
        inHeader_ = true;
        inSub_ = false;
        skipping_ = false;
        headPos_ = 0;
        break;
      case LineKind::kSubBegin:
        // The first sub marker ends the header; after the header, a sub marker of a skipped or
        // unstored head row is ignored and sub mode is not entered.
        if (inHeader_) {
          EndHeader();
          inHeader_ = false;
        } else if (skipping_ || !headStored_) {
          break;
        }
        // If the header just ended with No, skipping_ is set, so sub mode is entered but the row
        // is never filled or stored.
        if (!skipping_) sub_ = Row(subSize_);
        inSub_ = true;
        subPos_ = 0;
        break;
      case LineKind::kSubEnd:
        subPos_ = 0;
        if (inSub_ && !skipping_ && headStored_) StoreSub();
        inSub_ = false;
        break;
      case LineKind::kHeadEnd:
        if (inHeader_) {
          EndHeader();
          inHeader_ = false;
        }
        headPos_ = 0;
        break;
      case LineKind::kValue:
        // Values between two sub rows, or after the head end, match neither branch and are
        // dropped.
        if (inHeader_ && !inSub_) {
          Fill(head_, headPos_, line.text, false);
        } else if (inSub_ && !skipping_ && headStored_) {
          Fill(sub_, subPos_, line.text, true);
        }
        break;
    }
  }

  // After a store error: the rows of the head row being replaced go back
  // in place of the part of the new ones stored so far.
  void RestoreReplaced() noexcept {
    // replaced_->head[0] is the name the new rows were stored under, because they replaced rows of
    // that name, so Delete removes the partly stored new rows before the old ones go back.
    if (!replaced_) return;
    try {
      store_.Delete(replaced_->head[0]);
      store_.InsertHead(replaced_->head);
      for (const Row& sub : replaced_->subs) store_.InsertSub(sub);
    } catch (...) {
      // The store fails again; the first error is the one reported.
    }
    replaced_.reset();
  }

  // Data that ends inside a header still gets the overwrite test and the store; a sub row without
  // an end marker is stored as far as it was filled.
  void Finish() {
    if (inHeader_) EndHeader();
    inHeader_ = false;
    if (inSub_ && !skipping_ && headStored_) StoreSub();
    inSub_ = false;
  }

  ImportOutcome outcome;

 private:
  void Fill(Row& row, std::size_t& pos, const std::string& text, bool sub) {
    // With wrapping, a value past the row's end goes to position 0 and filling continues from
    // there.
    if (options_.wrapPositions && pos >= row.size()) pos = 0;
    if (pos < row.size()) {
      std::string value = text;
      // Example: with listBlankFrom 5, a sub value "a;" at position 5 is stored as "a; ".
      if (sub && f_.listBlankFrom != 0 && pos >= f_.listBlankFrom && !value.empty() && value.back() == ';')
        value += ' ';
      if (sub && f_.convertFieldMap && static_cast<int>(pos) == subDetail_) value = ConvertOldFieldMap(value);
      row[pos] = std::move(value);
    }
    // The position advances even when the row has no such field, so surplus values are dropped
    // without moving the fields that follow.
    ++pos;
  }

  // The header ended: the overwrite test, then the head row is stored.
  void EndHeader() {
    headStored_ = false;
    // The name is value 0; a header with no values has an empty name.
    const std::string& name = head_[0];
    if (options_.ask && store_.Exists(name)) {
      const std::string question =
          std::string(f_.questionPrefix) + name + std::string(f_.questionSuffix);
      // A missing callback counts as No.
      if (!ask_ || !ask_(question)) {
        skipping_ = true;
        outcome.skipped.push_back(name);
        return;
      }
      // Kept until the next head row begins, to be put back when storing
      // the new rows fails.
      replaced_ = store_.Read(name);
      store_.Delete(name);
    }
    // Based_on is set after the overwrite test, so it is the copy's stored value whatever the
    // source row held there.
    if (!options_.basedOn.empty() && basedOnField_ >= 0) head_[basedOnField_] = options_.basedOn;
    store_.InsertHead(head_);
    headStored_ = true;
    outcome.stored.push_back(name);
  }

  void StoreSub() {
    // A sub row belongs to the head row it stands in, whatever its own line 0 says.
    sub_[0] = head_[0];
    store_.InsertSub(sub_);
  }

  const ExchangeFormat& f_;
  RowGroupStore& store_;
  const OverwriteQuestion& ask_;
  Options options_;
  std::size_t headSize_, subSize_;
  int subDetail_, basedOnField_;
  Row head_, sub_;
  std::optional<RowGroup> replaced_;
  // headStored_ gates every fill and store of a sub row, so the sub rows of a skipped head row are
  // never written.
  bool inHeader_ = false, inSub_ = false, skipping_ = false, headStored_ = false;
  std::size_t headPos_ = 0, subPos_ = 0;
};

// The value is tested in trimmed form because DecodeExchangeFile trims each line before
// ImportExchangeLines classifies it.
void CheckTravels(const ExchangeFormat& f, std::string_view name, std::string_view field, const std::string& value) {
  std::string fault;
  if (value.find('\xF2') != std::string::npos || value.find('\xF5') != std::string::npos)
    fault = "holds a character that the file's scramble turns into a line break";
  else if (KindOf(f, TrimControl(value)) != LineKind::kValue)
    fault = "reads as a marker line of the file";
  if (!fault.empty())
    throw ExchangeFileError("The " + std::string(f.kind) + " " + Quoted(name) + ": the field " + Quoted(field) +
                            " " + fault + "; it cannot be exported.");
}

}  // namespace

const ExchangeFormat& FilterExchangeFormat() {
  // The function-local static is built on the first call, and the same object is returned
  // afterwards.
  static const ExchangeFormat format = [] {
    ExchangeFormat f;
    f.headBegin = "[ImpTypeBegin]";
    f.subBegin = "[ImpFilterBegin]";
    f.subEnd = "[ImpFilterEnd]";
    f.headEnd = "[ImpTypeEnd]";
    f.workName = "lmrlif.tmp";
    f.questionPrefix = "Import filters for \"";
    f.questionSuffix = "\" already exist, do you want to overwrite it?";
    f.existsPrefix = "An import filter named \"";
    f.existsSuffix = "\" already exists.";
    f.kind = "import filter";
    f.copiedHeadFields = {1, 2, 5, 6, 7};
    f.convertFieldMap = true;
    return f;
  }();
  return format;
}

const ExchangeFormat& StyleExchangeFormat() {
  static const ExchangeFormat format = [] {
    ExchangeFormat f;
    f.headBegin = "[JournalBegin]";
    f.subBegin = "[FormatFilterBegin]";
    f.subEnd = "[FormatFilterEnd]";
    f.headEnd = "[JournalEnd]";
    f.workName = "lmrlsf.tmp";
    f.questionPrefix = "Styles (format filters) for \"";
    f.questionSuffix = "\" already exist, do you want to overwrite it?";
    f.existsPrefix = "A style named \"";
    f.existsSuffix = "\" already exists.";
    f.kind = "style";
    f.copiedHeadFields = {4, 5, 7, 8};
    f.listBlankFrom = 5;
    f.citeNoteFollowsName = true;
    return f;
  }();
  return format;
}

std::vector<std::string> ExchangePlainLinesOf(const ExchangeFormat& format, const std::vector<std::string>& headFields,
                                              const std::vector<std::string>& subFields,
                                              const std::vector<RowGroup>& groups) {
  std::vector<std::string> lines;
  for (const RowGroup& group : groups) {
    // The head row's name is used only in error messages.
    const std::string name = group.head.empty() ? std::string() : group.head[0];
    lines.emplace_back(format.headBegin);
    // Only as many values are written as both the row and the field list have; a shorter row gives
    // fewer lines, and the reader leaves the remaining fields of the new row empty.
    for (std::size_t i = 0; i < group.head.size() && i < headFields.size(); ++i) {
      CheckTravels(format, name, headFields[i], group.head[i]);
      lines.push_back(group.head[i]);
    }
    for (const Row& sub : group.subs) {
      lines.emplace_back(format.subBegin);
      for (std::size_t i = 0; i < sub.size() && i < subFields.size(); ++i) {
        CheckTravels(format, name, subFields[i], sub[i]);
        lines.push_back(sub[i]);
      }
      lines.emplace_back(format.subEnd);
    }
    lines.emplace_back(format.headEnd);
  }
  return lines;
}

std::vector<std::string> ExchangePlainLines(const ExchangeFormat& format, RowGroupStore& store,
                                            const std::vector<std::string>& names) {
  // Every name is read before any line is built, so an unknown name raises the error before
  // anything is produced.
  std::vector<RowGroup> groups;
  for (const std::string& name : names) {
    std::optional<RowGroup> group = store.Read(name);
    if (!group)
      throw ExchangeFileError("There is no " + std::string(format.kind) + " named " + Quoted(name) + ".");
    groups.push_back(std::move(*group));
  }
  return ExchangePlainLinesOf(format, store.HeadFields(), store.SubFields(), groups);
}

// Every line, the last included, gets CR LF; an empty list gives an empty string.
std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string EncodeExchangeFile(const ExchangeFormat& format, const std::vector<std::string>& plainLines) {
  std::string scrambled;
  for (const std::string& line : plainLines) {
    scrambled += core::myEncrypt(line);
    scrambled += "\r\n";
  }
  // Lines are scrambled one by one, each followed by CR LF, and the whole text is then uuencoded
  // under the format's work name.
  return UuEncode(scrambled, format.workName);
}

std::vector<std::string> DecodeExchangeFile(std::string_view bytes, std::string_view path) {
  const std::string data = UuDecode(bytes, path);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    // CR and LF each end a line.
    std::size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = data.size();
    std::string line = core::myDecrypt(std::string_view(data).substr(pos, end - pos));
    // Bytes that are not well-formed UTF-8 are converted by sys::DecodeTextBytes before trimming.
    if (!sys::IsWellFormedUtf8(line)) line = sys::DecodeTextBytes(line);
    lines.push_back(TrimControl(line));
    pos = end;
    // CR LF is taken as one break; a lone CR or LF also ends a line, and CR CR LF yields an extra
    // empty line.
    if (pos < data.size() && data[pos] == '\r') ++pos;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  return lines;
}

ImportOutcome ImportExchangeLines(const ExchangeFormat& format, RowGroupStore& store,
                                  const std::vector<std::string>& lines, const OverwriteQuestion& ask) {
  // The default options give the import's behaviour: the question is asked, there is no wrapping
  // and no Based_on.
  Machine machine(format, store, ask, {});
  try {
    for (const std::string& line : lines) machine.Feed({KindOf(format, line), line});
    machine.Finish();
  } catch (...) {
    machine.RestoreReplaced();
    throw;
  }
  return machine.outcome;
}

ImportOutcome ImportExchangeFile(const ExchangeFormat& format, RowGroupStore& store, std::string_view bytes,
                                 std::string_view path, const OverwriteQuestion& ask) {
  return ImportExchangeLines(format, store, DecodeExchangeFile(bytes, path), ask);
}

bool BaseOn(const ExchangeFormat& format, RowGroupStore& store, std::string_view source, std::string_view newName) {
  // Because an empty name returns here, newName.front() further down always has a character.
  if (newName.empty()) return false;
  // Both refusals happen before the machine writes anything.
  if (store.Exists(newName))
    throw ExchangeFileError(std::string(format.existsPrefix) + std::string(newName) + std::string(format.existsSuffix));
  std::optional<RowGroup> group = store.Read(source);
  if (!group) throw ExchangeFileError("There is no " + std::string(format.kind) + " named " + Quoted(source) + ".");

  // The intermediate lines, as values that are never taken for markers.
  std::vector<MachineLine> lines;
  lines.push_back({LineKind::kHeadBegin, {}});
  lines.push_back({LineKind::kValue, std::string(newName)});
  // Without the flag, or without a Cite_note field, citeNote is -1 and no position matches it.
  const int citeNote = format.citeNoteFollowsName ? FieldPosition(store.HeadFields(), "Cite_note") : -1;
  for (std::size_t i = 1; i < group->head.size(); ++i) {
    const bool copied = std::find(format.copiedHeadFields.begin(), format.copiedHeadFields.end(), i) !=
                        format.copiedHeadFields.end();
    // Head fields outside copiedHeadFields start empty in the copy.
    std::string value = copied ? group->head[i] : std::string();
    // A note style's name begins with "*"; the header dialog keeps Cite_note in step.
    if (static_cast<int>(i) == citeNote) value = newName.front() == '*' ? "T" : "F";
    lines.push_back({LineKind::kValue, std::move(value)});
  }
  for (const Row& sub : group->subs) {
    lines.push_back({LineKind::kSubBegin, {}});
    // Value 0 of a sub row is replaced by the head row's name in StoreSub anyway.
    lines.push_back({LineKind::kValue, std::string(newName)});
    for (std::size_t i = 1; i < sub.size(); ++i) lines.push_back({LineKind::kValue, sub[i]});
    lines.push_back({LineKind::kSubEnd, {}});
  }
  lines.push_back({LineKind::kHeadEnd, {}});

  Machine::Options options;
  // No question is asked: the existence check above has already refused a taken name.
  options.ask = false;
  options.wrapPositions = true;
  options.basedOn = std::string(source);
  OverwriteQuestion none;
  Machine machine(format, store, none, options);
  // There is no try here: store errors reach the caller, and since ask is false nothing was
  // replaced, so there is nothing to restore.
  for (const MachineLine& line : lines) machine.Feed(line);
  machine.Finish();
  return true;
}

}  // namespace lumora::importexport
