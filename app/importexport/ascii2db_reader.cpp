/*
 * Reads a text file in 64 KiB blocks and splits it into records, one call per record, filling the
 * column buffers and the record's raw text. Open checks the file and calls Rewind, which steps
 * over a UTF-8 byte-order mark. Get and Unget are the only way bytes are taken, and each byte they
 * hand out is counted in consumed_, so Position against Size gives the progress. ReadDelimited and
 * ReadFixed share the comment, raw-text and record-end rules and differ only in how a record is
 * cut into columns.
 */
#include "app/importexport/ascii2db_reader.h"

#include <sys/stat.h>

#include <cerrno>

namespace lumora::importexport {

namespace {

constexpr int kCtrlZ = 26;
constexpr std::size_t kBlockBytes = 64 * 1024;

bool OnlyBlanks(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The escapes of the table, by the character after the backslash.
bool EscapeOf(int c, TDBcvtEscape& escape, char& value) {
  switch (c) {
    case 'n': escape = TDBcvtEscape::esNL, value = '\n'; return true;
    case 'r': escape = TDBcvtEscape::esCR, value = '\r'; return true;
    case 't': escape = TDBcvtEscape::esHT, value = '\t'; return true;
    case '\\': escape = TDBcvtEscape::esBslash, value = '\\'; return true;
    case '\'': escape = TDBcvtEscape::esSquote, value = '\''; return true;
    case '"': escape = TDBcvtEscape::esDquote, value = '"'; return true;
    case '?': escape = TDBcvtEscape::esQues, value = '?'; return true;
    case '0': escape = TDBcvtEscape::esNull, value = '\0'; return true;
    default: return false;
  }
}

// The end of a record: with a line-feed record end the carriage return
// before it is no part of the raw text.
void EndRaw(std::string& raw, char endOfRecord) {
  if (endOfRecord == '\n' && !raw.empty() && raw.back() == '\r') raw.pop_back();
}

}  // namespace

AsciiRecordReader::~AsciiRecordReader() { Close(); }

bool AsciiRecordReader::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  struct stat st {};
  // fopen can succeed on a directory, so fstat is checked too; a failed fstat leaves st zeroed, so
  // S_ISDIR is false there and the errno from fstat is kept.
  if (fstat(fileno(file_), &st) != 0 || S_ISDIR(st.st_mode)) {
    // errno is saved before Close because fclose may change it, and the caller reads it after a
    // false result.
    const int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
    Close();
    errno = saved;
    return false;
  }
  size_ = st.st_size;
  block_.resize(kBlockBytes);
  Rewind();
  return true;
}

void AsciiRecordReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  pos_ = len_ = 0;
  consumed_ = 0;
}

void AsciiRecordReader::Rewind() {
  if (!file_) return;
  std::rewind(file_);
  pos_ = len_ = 0;
  consumed_ = 0;
  // A UTF-8 byte-order mark is no part of the first record.
  if (Get() == 0xEF) {
    if (Get() == 0xBB && Get() == 0xBF) return;
  }
  std::rewind(file_);
  pos_ = len_ = 0;
  consumed_ = 0;
}

int AsciiRecordReader::Get() {
  // A block is refilled only when all of it has been handed out; a read of 0 bytes gives -1 and is
  // not counted.
  if (pos_ == len_) {
    if (!file_) return -1;
    len_ = std::fread(block_.data(), 1, block_.size(), file_);
    pos_ = 0;
    if (len_ == 0) return -1;
  }
  ++consumed_;
  // The byte comes back as 0 to 255, so -1 can never be mistaken for a byte such as 0xFF.
  return static_cast<unsigned char>(block_[pos_++]);
}

bool AsciiRecordReader::AtEnd() {
  if (Get() < 0) return true;
  // Unget steps back one byte in the block, which holds here because Get has just returned one; at
  // the end nothing is put back.
  Unget();
  return false;
}

void AsciiRecordReader::SkipRecord(char endOfRecord) {
  // Delimiters and Ctrl-Z are not looked at, so a line end inside quotes ends the skipped record.
  for (int c = Get(); c >= 0 && c != static_cast<unsigned char>(endOfRecord); c = Get()) {
  }
}

int AsciiRecordReader::Escape(const TDBcvtEscapes& escapes, int& letter) {
  const int c = Get();
  if (c < 0) return -1;
  letter = c;
  TDBcvtEscape escape{};
  char value = 0;
  // An escape counts only when its letter is known and its kind is enabled: with only esNL
  // enabled, backslash-t gives -1 and the t is put back.
  if (EscapeOf(c, escape, value) && escapes.count(escape)) return static_cast<unsigned char>(value);
  Unget();
  return -1;
}

void AsciiRecordReader::SkipComment(char endOfRecord, std::string& raw, std::size_t limit) {
  // Reading goes on to the record end, but raw takes only limit bytes, so an overlong comment is
  // cut short instead of failing.
  for (int c = Get(); c >= 0 && c != static_cast<unsigned char>(endOfRecord) && c != kCtrlZ; c = Get())
    if (raw.size() < limit) raw.push_back(static_cast<char>(c));
  EndRaw(raw, endOfRecord);
}

int AsciiRecordReader::ReadDelimited(const AsciiReadOptions& o, TFieldStreams& buffers, std::string& raw) {
  raw.clear();
  const auto eor = static_cast<unsigned char>(o.EndOfRecord);
  const auto sep = static_cast<unsigned char>(o.Separator);
  const auto delim = static_cast<unsigned char>(o.Delimiter);
  const std::size_t maxField = static_cast<std::size_t>(o.MaxFieldSize < 0 ? 0 : o.MaxFieldSize);
  // Columns that a record lacks are left as empty text.
  for (TFieldStream* b : buffers) b->Text.clear();

  int c = Get();
  if (c < 0) return 0;
  // Only a semicolon as the record's first byte makes a comment.
  if (c == ';' && o.AllowComments) {
    raw.push_back(';');
    SkipComment(o.EndOfRecord, raw, o.MaxRecordBytes);
    return 0;
  }

  enum class State { Plain, Delimited, Pending, Closed } state = State::Plain;
  int count = 0;
  std::string column;
  bool tooLong = false;
  // Ends the current column; it goes to its buffer when there is one.
  auto endColumn = [&] {
    if (count < static_cast<int>(buffers.size())) buffers[static_cast<std::size_t>(count)]->Text = column;
    ++count;
    column.clear();
    state = State::Plain;
  };
  auto add = [&](char ch) {
    if (column.size() + 1 > maxField) tooLong = true;
    else column.push_back(ch);
  };

  for (; c >= 0 && !tooLong; c = Get()) {
    // The raw text: every byte but the record end.
    const bool recordEnd = (c == eor || c == kCtrlZ) && state != State::Delimited;
    if (!recordEnd) {
      // Reading stops at this byte, so the rest of the record is still unread.
      if (raw.size() >= o.MaxRecordBytes) return -1;
      raw.push_back(static_cast<char>(c));
    }
    if (state == State::Pending) {
      // `"a""b"` gives a"b. The push skips add's size check because the closing delimiter already
      // reserved that byte.
      if (c == delim) {
        // A doubled delimiter: one delimiter character of the text.
        column.push_back(static_cast<char>(c));
        state = State::Delimited;
        continue;
      }
      // Any other byte closes the column and is then handled as a Closed byte, so a separator
      // right after the closing delimiter ends the column.
      state = State::Closed;
    }
    // Escapes apply in plain and delimited columns only. After a closing delimiter the backslash
    // is dropped like any other byte, and a letter that is not enabled leaves the backslash as an
    // ordinary character.
    if (c == '\\' && !o.Escapes.empty() && state != State::Closed) {
      int letter = -1;
      const int escaped = Escape(o.Escapes, letter);
      if (escaped >= 0) {
        // The raw text keeps what the file holds: the backslash and its
        // letter.
        if (raw.size() >= o.MaxRecordBytes) return -1;
        // Escape took the letter outside this loop, so it is added to raw here.
        raw.push_back(static_cast<char>(letter));
        add(static_cast<char>(escaped));
        continue;
      }
    }
    switch (state) {
      case State::Delimited:
        // With MaxFieldSize 3, `"abc"` gives -1, since the check counts the closing quote as a
        // fourth byte.
        if (c == delim) {
          // The closing delimiter counts while it is read.
          if (column.size() + 1 > maxField) tooLong = true;
          else state = State::Pending;
        } else {
          add(static_cast<char>(c));
        }
        break;
      case State::Closed:
        // After a closing delimiter, bytes other than the separator and the record end are
        // dropped: `"ab"xy,` gives ab.
        if (c == sep) {
          endColumn();
        } else if (recordEnd) {
          endColumn();
          EndRaw(raw, o.EndOfRecord);
          return count;
        }
        break;
      case State::Plain:
      case State::Pending:
        if (c == sep) {
          endColumn();
        } else if (recordEnd) {
          // The CR of a CRLF end is removed only outside quotes; inside them it is text.
          if (o.EndOfRecord == '\n' && !column.empty() && column.back() == '\r') column.pop_back();
          // An empty line yields 0 columns, while a line holding only a comma yields 2 empty ones.
          if (count > 0 || !column.empty()) endColumn();
          EndRaw(raw, o.EndOfRecord);
          return count;
        } else if (c == delim && OnlyBlanks(column)) {
          column.clear();
          state = State::Delimited;
        } else {
          add(static_cast<char>(c));
        }
        break;
    }
  }
  if (tooLong) return -1;
  // The end of the file ends the record too.
  if (state == State::Plain && o.EndOfRecord == '\n' && !column.empty() && column.back() == '\r') column.pop_back();
  // A delimited column still open at the end of the file counts: a last record `a,"bc` yields 2
  // columns, the second being bc.
  if (state != State::Plain || count > 0 || !column.empty()) endColumn();
  EndRaw(raw, o.EndOfRecord);
  return count;
}

int AsciiRecordReader::ReadFixed(const AsciiReadOptions& o, TFieldStreams& buffers, std::string& raw) {
  raw.clear();
  const auto eor = static_cast<unsigned char>(o.EndOfRecord);
  const std::size_t maxField = static_cast<std::size_t>(o.MaxFieldSize < 0 ? 0 : o.MaxFieldSize);
  for (TFieldStream* b : buffers) b->Text.clear();

  int c = Get();
  if (c < 0) return 0;
  if (c == ';' && o.AllowComments) {
    raw.push_back(';');
    SkipComment(o.EndOfRecord, raw, o.MaxRecordBytes);
    return 0;
  }
  const std::size_t n = buffers.size();
  std::size_t index = 0;  // the current column
  std::size_t length = 0;  // its length so far
  int last = -1;           // its last character
  int count = 0;
  for (; c >= 0; c = Get()) {
    if (c == eor || c == kCtrlZ) break;
    if (raw.size() >= o.MaxRecordBytes) return -1;
    raw.push_back(static_cast<char>(c));
    // A column closes when a byte arrives after it reached its width. Widths 2 and 3 with abcdefg
    // give ab and cde with count 2, and fg goes only to raw.
    if (index < n && length >= static_cast<std::size_t>(buffers[index]->Width < 0 ? 0 : buffers[index]->Width)) {
      ++count;
      ++index;
      length = 0;
    }
    if (index >= n) continue;  // after the last column
    // MaxFieldSize caps each column too, so a width above it makes a record that fills that column
    // give -1.
    if (length + 1 > maxField) return -1;
    ++length;
    last = c;
    // A column without a target keeps no text.
    if (buffers[index]->Target) buffers[index]->Text.push_back(static_cast<char>(c));
  }
  // A CR that falls after the last column is only in raw, which EndRaw trims.
  if (index < n && o.EndOfRecord == '\n' && length > 0 && last == '\r') {
    if (buffers[index]->Target) buffers[index]->Text.pop_back();
    --length;
  }
  // A partly filled last column counts: widths 2 and 3 with abc give ab and c with count 2, and an
  // empty line gives 0.
  if (index < n && length > 0) ++count;
  EndRaw(raw, o.EndOfRecord);
  return count;
}

}  // namespace lumora::importexport
