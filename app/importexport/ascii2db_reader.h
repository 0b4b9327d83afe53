#pragma once
// The record reader of TAscii2DB: one record of a delimited or fixed-width
// text file at a time, into the column buffers.
//
// A record starts at the byte after the previous record's end-of-record
// character (or at the start of the file, after a UTF-8 byte-order mark).
// It ends at the end-of-record character, at Ctrl-Z (26) outside a
// delimited column, or at the end of the file; neither character is part of
// the record's raw text, and with a line-feed record end a carriage return
// before it is not part of it either.
//
// Delimited columns (the states of one column):
//   plain      characters are collected; Separator ends the column; the
//              Delimiter while the column holds only blanks drops them and
//              opens a delimited column; a Delimiter after other characters
//              is an ordinary character.
//   delimited  every character is collected, separators and line ends
//              included; a Delimiter is pending: a second one right after
//              it stands for one delimiter character, anything else closes
//              the column.
//   closed     characters up to the next Separator or record end are
//              dropped.
// A backslash, when any escape is enabled, takes the next character (in
// either state); an escape that is not enabled keeps the backslash and the
// next character is read as usual.
//
// Limits (input is untrusted): a column of more than MaxFieldSize bytes
// (the closing delimiter counted while it is read) and a record of more than
// dbcvt::kMaxRecordRawBytes raw bytes give a negative result; columns
// beyond the buffers are counted, never kept.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/importexport/dbcvt.h"

namespace lumora::importexport {

struct AsciiReadOptions {
  char Separator = ',';
  char Delimiter = '"';
  char EndOfRecord = '\n';
  bool AllowComments = true;
  TDBcvtEscapes Escapes;
  int MaxFieldSize = 255;
  std::size_t MaxRecordBytes = dbcvt::kMaxRecordRawBytes;
};

class AsciiRecordReader {
 public:
  AsciiRecordReader() = default;
  ~AsciiRecordReader();
  AsciiRecordReader(const AsciiRecordReader&) = delete;
  AsciiRecordReader& operator=(const AsciiRecordReader&) = delete;

  // Opens the file for reading; false (errno set) when it cannot be.
  bool Open(const std::string& path);
  void Close();
  // Back to the first record.
  void Rewind();
  // Whether no byte is left.
  bool AtEnd();
  // Bytes consumed so far and the file's size.
  std::int64_t Position() const { return consumed_; }
  std::int64_t Size() const { return size_; }

  // Skips one record: up to and including the first end-of-record
  // character, delimiters not counted.
  void SkipRecord(char endOfRecord);
  // Reads one record into the buffers; the number of columns found, or -1
  // when a column or the record is too long. raw receives the record's text.
  int ReadDelimited(const AsciiReadOptions& options, TFieldStreams& buffers, std::string& raw);
  int ReadFixed(const AsciiReadOptions& options, TFieldStreams& buffers, std::string& raw);

 private:
  int Get();
  // The character an escape stands for, with the letter after the
  // backslash; -1 when it is no enabled escape (the letter is then put
  // back).
  int Escape(const TDBcvtEscapes& escapes, int& letter);
  void Unget() { --pos_, --consumed_; }
  // Skips the rest of a comment record; 0 columns.
  void SkipComment(char endOfRecord, std::string& raw, std::size_t limit);

  std::FILE* file_ = nullptr;
  std::vector<char> block_;
  std::size_t pos_ = 0, len_ = 0;
  std::int64_t consumed_ = 0, size_ = 0;
};

}  // namespace lumora::importexport
