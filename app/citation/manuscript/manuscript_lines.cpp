/*
 * Groups RTF lines into paragraphs the same way in both passes. RtfInputLines sits on a
 * ManuscriptInput and, once Count has run, splits the last non-empty line at its closing braces;
 * RtfLineState reads each line and sets the flags RtfParagraphs::Next uses to copy a line, join it
 * to P, or end P and hand it out. Count must run before the passes, because it arms the split and
 * gives the line numbers RtfLineState compares against.
 */
#include "app/citation/manuscript/manuscript_lines.h"

#include <cctype>
#include <string_view>

namespace lumora::citation {

namespace {

bool Holds(const std::string& line, std::string_view what) { return line.find(what) != std::string::npos; }

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// True when text ends in a control word with no delimiter after it.
bool EndsInControlWord(const std::string& text) {
  // Example: "\li-360" ends in a control word (digits back to "-", letters "li", one backslash);
  // in "\\b" the backslash is escaped and "b" is text, so false.
  std::size_t i = text.size();
  while (i > 0 && IsDigit(text[i - 1])) --i;
  // A "-" counts only when digits follow it, as a negative parameter.
  if (i < text.size() && i > 0 && text[i - 1] == '-') --i;
  const std::size_t lettersEnd = i;
  while (i > 0 && IsLetter(text[i - 1])) --i;
  if (i == lettersEnd || i == 0 || text[i - 1] != '\\') return false;
  // An even run of backslashes is escaped backslashes followed by text.
  std::size_t slashes = 0;
  while (i > 0 && text[i - 1] == '\\') {
    ++slashes;
    --i;
  }
  return slashes % 2 == 1;
}

}  // namespace

bool IsObjectLine(const std::string& line) {
  return Holds(line, "\\shp") || Holds(line, "\\object") || Holds(line, "\\themedata") || Holds(line, "\\pict");
}

bool EndsObject(const std::string& line) {
  return Holds(line, "}}}}}") || Holds(line, "ffff030000000000}") || Holds(line, "00105000000000000}}") ||
         Holds(line, "\\par") || Holds(line, "}");
}

std::size_t ClosingBracesStart(const std::string& line) {
  if (IsObjectLine(line) || line.rfind("\\par }", 0) == 0) return std::string::npos;
  std::size_t at = line.size();
  bool brace = false;
  while (at > 0 && (line[at - 1] == '}' || line[at - 1] == ' ' || line[at - 1] == '\t')) {
    if (line[at - 1] == '}') {
      // An odd run of backslashes before it makes the brace text.
      std::size_t slashes = 0;
      while (at >= slashes + 2 && line[at - 2 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 1) break;
      brace = true;
    }
    --at;
  }
  while (at < line.size() && line[at] != '}') ++at;
  if (!brace || line.find_first_not_of(" \t") >= at) return std::string::npos;
  return at;
}

InputShape RtfInputLines::Count() {
  InputShape shape = in_.Count();
  // in_.Count rewinds the file, so the read position and pending braces are reset with it.
  n_ = 0;
  pending_.reset();
  splitLine_ = 0;
  if (shape.lastNonEmptyLine == 0) return shape;
  const std::size_t at = ClosingBracesStart(shape.lastNonEmpty);
  if (at == std::string::npos) return shape;
  // Rewind leaves splitLine_, so the second pass splits the same line.
  splitLine_ = shape.lastNonEmptyLine;
  splitAt_ = at;
  ++shape.lines;
  ++shape.lastNonEmptyLine;
  shape.lastNonEmpty = shape.lastNonEmpty.substr(at);
  return shape;
}

bool RtfInputLines::Next(std::string& line) {
  if (pending_) {
    line = std::move(*pending_);
    pending_.reset();
    return true;
  }
  if (!in_.Next(line)) return false;
  // n_ counts file lines, not lines handed out, matching splitLine_.
  if (++n_ == splitLine_) {
    // The braces come back on the next call, before another file line is read.
    pending_ = line.substr(splitAt_);
    line.resize(splitAt_);
  }
  return true;
}

void RtfInputLines::Rewind() {
  in_.Rewind();
  n_ = 0;
  pending_.reset();
}

void RtfLineState::Read(const std::string& line) {
  ++n;
  objectLine = IsObjectLine(line);
  // Set before EndsObject, so a line that both starts and ends an object leaves insideObject
  // clear.
  if (objectLine) insideObject = true;
  if (EndsObject(line)) {
    insideObject = false;
  }
  if (Holds(line, "\\pard")) bodyStarted = true;
  closingBrace = false;
  if (n == lastNonEmpty) {
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    closingBrace = first != std::string::npos && first == last && line[first] == '}';
  }
  const bool endsInPar = line.size() >= 4 && line.compare(line.size() - 4, 4, "\\par") == 0;
  endsParagraph = Holds(line, "\\par ") || endsInPar || n == lines || objectLine || closingBrace;
}

void JoinLine(std::string& paragraph, const std::string& line) {
  if (!line.empty() && (IsLetter(line.front()) || IsDigit(line.front()) || line.front() == '-') &&
      EndsInControlWord(paragraph)) {
    paragraph += ' ';
  }
  paragraph += line;
}

RtfParagraphs::Step RtfParagraphs::Next(const std::string& line, const RtfLineState& state, bool placement) {
  Step step;
  if (Holds(line, " ref_start}")) {
    insideOldBibliography_ = true;
    p_.clear();
  }
  // Such a line is not joined into the paragraph it ends; it becomes the start of the next P.
  const bool standsAlone = line.rfind("\\par ", 0) == 0 || state.n == state.lines || state.closingBrace;
  if (!state.endsParagraph) {
    if (insideOldBibliography_) {
      p_.clear();
    } else if (!state.bodyStarted) {
      step.writeAsIs.push_back(line);
    } else if (state.insideObject) {
      if (!p_.empty()) step.writeAsIs.push_back(p_);
      step.writeAsIs.push_back(line);
      p_.clear();
    } else {
      JoinLine(p_, line);
    }
  } else {
    if (!standsAlone) JoinLine(p_, line);
    // ended_ owns the paragraph, so step.paragraph stays valid until the next call.
    ended_ = std::move(p_);
    if (!insideOldBibliography_) step.paragraph = &ended_;
    p_ = standsAlone ? line : std::string();
  }
  if (Holds(line, "ref_end}")) {
    insideOldBibliography_ = false;
    p_.clear();
  }
  // The caller writes the placement line after the bibliography, so it must not stay in P.
  if (placement) p_.clear();
  return step;
}

}  // namespace lumora::citation
