/*
 * Handles the files of a manuscript run: the same-file check made before the output is opened, a
 * reader that drops a trailing CR so CRLF and LF inputs give the same lines and that can count the
 * input and rewind for the next pass, and a writer ending each line with the input's line end.
 */
#include "app/citation/manuscript/manuscript_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lumora::citation {

namespace {

// Both stats must succeed, so an output that does not exist yet never matches here and is left to
// the path comparison.
bool SameInode(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  // weakly_canonical needs no existing file; when it still fails, the absolute, lexically
  // normalized path is compared instead.
  return ec ? std::filesystem::absolute(path, ec).lexically_normal().string() : p.string();
}

}  // namespace

std::optional<RunStatus> RefuseSameFile(const std::string& inPath, const std::string& outPath) {
  if (SameInode(inPath, outPath) || Canonical(inPath) == Canonical(outPath)) {
    return RunStatus::Failure("The output file \"" + outPath +
                              "\" is the input file; choose another name for the output.");
  }
  return std::nullopt;
}

std::string FileError(const std::string& what, const std::string& path) {
  // errno is read before the message is built, since building it could change errno; 0 gives a
  // generic text.
  const int code = errno;
  return "Cannot " + what + " \"" + path + "\": " + (code != 0 ? std::strerror(code) : "input/output error");
}

ManuscriptInput::ManuscriptInput(const std::string& path) : in_(path, std::ios::binary) {}

bool ManuscriptInput::Next(std::string& line) {
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void ManuscriptInput::Rewind() {
  // Reading to the end sets the end-of-file and fail flags, and seekg does nothing while fail is
  // set.
  in_.clear();
  in_.seekg(0);
}

InputShape ManuscriptInput::Count() {
  InputShape shape;
  std::string line;
  while (std::getline(in_, line)) {
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    // Only the first line decides the line end; an input mixing ends is written with that one.
    if (++shape.lines == 1 && crlf) shape.lineEnd = "\r\n";
    if (line.find_first_not_of(" \t") != std::string::npos) {
      shape.lastNonEmptyLine = shape.lines;
      shape.lastNonEmpty = line;
    }
  }
  Rewind();
  return shape;
}

ManuscriptOutput::ManuscriptOutput(const std::string& path, std::string lineEnd)
    : out_(path, std::ios::binary | std::ios::trunc), lineEnd_(std::move(lineEnd)) {}

void ManuscriptOutput::Write(const std::string& line) {
  out_ << line << lineEnd_;
}

bool ManuscriptOutput::Close() {
  if (!out_.is_open()) return false;
  out_.flush();
  const bool ok = !out_.fail();
  out_.close();
  return ok && !out_.fail();
}

}  // namespace lumora::citation
