#pragma once
// Ini files: "[section]" headers and "name=value" lines, the platform's
// small settings files (Global\toolbars.ini, grid views, .lsr remote
// descriptions, Lumonet.ini, .lcs compile settings).
//
// The whole file is held in memory as its lines; reads look into them and
// writes change them, and UpdateFile writes the pending changes back. So a
// rewrite keeps comments, blank lines, unknown lines and the order of
// everything it did not touch.
//
// Rules of the reader (also for hand-edited or damaged files):
//  - lines are trimmed of blanks and tabs; a line starting with ";" is a
//    comment; "[name]" starts a section (the name up to the last "]",
//    trimmed); "name=value" is an entry (both trimmed, split at the first
//    "="); any other line is kept but means nothing;
//  - sections and names are compared without regard to case; of two
//    sections or two entries with the same name the first one wins;
//  - entries before the first section belong to no section;
//  - the file is decoded as text files are (text_file.h): byte-order mark,
//    Windows-1252 fallback, any line break, lines cut at kMaxTextLineBytes.
// A missing file reads empty, never an error. A value written with a line
// break in it has the break turned into a blank, so a value can never start
// a line of its own (a forged section or entry).
//
// Typed values: integers are decimal text ("$" or "0x" hexadecimal is read
// too) and a text that is no number reads as the default; Booleans are
// written "1" and "0" and read as a number (any number but 0 is true).
//
// One IniFile belongs to one thread at a time.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {

class IniFile {
 public:
  // An empty ini held in memory; UpdateFile writes nothing.
  IniFile();
  // Reads fileName now (a missing or unreadable file reads empty).
  explicit IniFile(std::string fileName);
  // An ini held in memory, read from text.
  static IniFile FromText(std::string_view text);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view defaultValue) const;
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  int ReadInteger(std::string_view section, std::string_view name, int defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view name, int value);
  bool ReadBool(std::string_view section, std::string_view name, bool defaultValue) const;
  void WriteBool(std::string_view section, std::string_view name, bool value);

  // The names of a section's entries, in file order (each name once).
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The names of the sections, in file order (each name once).
  std::vector<std::string> ReadSections() const;
  // The section's entries as "name=value" lines, in file order (each name
  // once, with its first value).
  std::vector<std::string> ReadSectionValues(std::string_view section) const;

  // Removes every section of that name with all its lines.
  void EraseSection(std::string_view section);
  // Removes every entry of that name from the section.
  void DeleteKey(std::string_view section, std::string_view name);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view name) const;
  // Adds an empty section at the end unless it exists.
  void AddSection(std::string_view section);
  // Lines that are neither blank, a comment, a section header nor an
  // entry: the measure of damage in a file that only programs write.
  std::size_t IgnoredLineCount() const;

  // Whether there are changes that UpdateFile has not written.
  bool Modified() const { return modified_; }
  // Writes pending changes to the file (atomically; text_file.h). Raises
  // ESysFileError when it cannot be written. Nothing for an ini held in
  // memory or without changes.
  void UpdateFile();
  // Reads the file again, dropping changes not written.
  void Reload();

  // The whole ini as text, in the file's line break (CR LF for a new one).
  std::string Text() const;
  // Replaces the contents by text (marked as changed).
  void SetText(std::string_view text);

 private:
  enum class Kind { kOther, kSection, kEntry };
  struct Line {
    std::string text;  // as read or written
    Kind kind = Kind::kOther;
    std::string name;  // section or entry name, trimmed
    std::string value;
  };

  void Parse(std::string_view text);
  // Index of the first header of the section, or -1.
  long FindSection(std::string_view section) const;
  // Lines [begin, end) of the section whose header is at header.
  long SectionEnd(long header) const;
  long FindEntry(std::string_view section, std::string_view name) const;
  void AppendSection(std::string_view section);

  std::string fileName_;
  std::vector<Line> lines_;
  std::string lineBreak_ = "\r\n";
  bool modified_ = false;
};

}  // namespace lumora::sys
