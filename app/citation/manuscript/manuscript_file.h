#pragma once
// The files of a manuscript run: the input read line by line (three times:
// to count, for the first pass, for the second), the output written line by
// line, and the refusal of an output that names the input.
//
// Lines are bytes as they stand in the file, handed over without their line
// end ("\n", or "\r\n"); the output writes every line with the line end of
// the input's first line ("\n" when it has none).

#include <fstream>
#include <optional>
#include <string>

#include "app/citation/manuscript/run_status.h"

namespace lumora::citation {

// A failure when inPath and outPath name one file (the same device and
// inode, or the same path once made canonical); none otherwise. Checked
// before anything is opened for writing, so the manuscript is never
// truncated by its own run.
std::optional<RunStatus> RefuseSameFile(const std::string& inPath, const std::string& outPath);

// What the counting pass learns about an input.
struct InputShape {
  long long lines = 0;                // K
  std::string lineEnd = "\n";         // the line end of the first line
  long long lastNonEmptyLine = 0;     // from 1; 0 when every line is empty
  std::string lastNonEmpty;           // that line's text
};

class ManuscriptInput {
 public:
  // Opens path for reading; Failed() tells whether that worked.
  explicit ManuscriptInput(const std::string& path);
  bool Failed() const { return !in_.is_open() || in_.bad(); }
  // The next line without its line end; false at the end of the file.
  bool Next(std::string& line);
  // Back to the start of the file.
  void Rewind();
  // Reads the file to its end (the counting pass) and rewinds.
  InputShape Count();

 private:
  std::ifstream in_;
};

class ManuscriptOutput {
 public:
  // Creates or empties path.
  ManuscriptOutput(const std::string& path, std::string lineEnd);
  bool Failed() const { return !out_.is_open() || out_.fail(); }
  void Write(const std::string& line);
  // Flushes and closes; false when anything failed.
  bool Close();

 private:
  std::ofstream out_;
  std::string lineEnd_;
};

// The platform's message for the last failed file operation on path.
std::string FileError(const std::string& what, const std::string& path);

}  // namespace lumora::citation
