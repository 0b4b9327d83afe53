#pragma once
// How the RTF manuscript formatter reads its lines into paragraphs, the
// same in both passes, so that the second pass meets the citations in the
// order the first pass collected them.
//
// A line holding "\shp", "\object", "\themedata" or "\pict" is an object
// line and starts an object; a line holding "}}}}}", "ffff030000000000}",
// "00105000000000000}}", "\par" or "}" ends it. The body starts at the
// first line holding "\pard". A line ends a paragraph when it holds "\par "
// or ends in "\par", is the last line or an object line, or is the
// document's lone closing brace (the last line that is not empty, "}"), so
// that the bibliography never lands after the document.

#include <optional>
#include <string>
#include <vector>

#include "app/citation/manuscript/manuscript_file.h"

namespace lumora::citation {

// The input's lines as the RTF formatter reads them. The last line that is
// not empty, when it holds text before the document's closing braces, is
// read as two lines: that text, then the braces. The last paragraph of a
// document written on one line (or closed on the line of its final brace,
// "Text [Smith 2001 #1].\par}") so ends like any other and is scanned for
// citations, and the bibliography goes in front of the closing braces.
// Both passes read the same lines; K counts the extra one.
class RtfInputLines {
 public:
  explicit RtfInputLines(ManuscriptInput& in) : in_(in) {}
  // The counting pass (ManuscriptInput::Count) with the split line counted
  // as two.
  InputShape Count();
  bool Next(std::string& line);
  void Rewind();

 private:
  ManuscriptInput& in_;
  long long splitLine_ = 0;  // the line read as two, from 1; 0 for none
  std::size_t splitAt_ = 0;  // where its closing braces start
  long long n_ = 0;
  std::optional<std::string> pending_;
};

// Where the closing braces that end line start (the blanks before them
// stay with the text), npos when the line is not split: it has no such
// braces (a "\}" is text), nothing but blanks before them, or it already
// stands alone as an object line or a line that begins with "\par }".
std::size_t ClosingBracesStart(const std::string& line);

struct RtfLineState {
  explicit RtfLineState(const InputShape& shape) : lines(shape.lines), lastNonEmpty(shape.lastNonEmptyLine) {}
  // Takes the next line (without its line end) and sets the flags.
  void Read(const std::string& line);

  long long lines = 0;
  long long lastNonEmpty = 0;
  long long n = 0;  // the line being read, from 1
  bool bodyStarted = false;
  bool insideObject = false;
  bool objectLine = false;
  bool closingBrace = false;
  bool endsParagraph = false;
};

// Whether line is an object line (it starts an object) and whether it ends
// the object it is in, by the rules above.
bool IsObjectLine(const std::string& line);
bool EndsObject(const std::string& line);

// line joined to paragraph. A control word at the end of paragraph is ended
// by a blank when line begins with a letter, digit or "-": the line end
// ended it in the file, and joined without it "\b" and "old" would read as
// the control word "\bold".
void JoinLine(std::string& paragraph, const std::string& line);

// The paragraph buffer P and the old bibliography ("{\v ref_start}" to
// "{\v ref_end}", dropped).
class RtfParagraphs {
 public:
  struct Step {
    // Lines to write as they are: before the body, inside an object.
    std::vector<std::string> writeAsIs;
    // A paragraph that ended with this line and lies outside the old
    // bibliography: its citations are processed and it is written.
    const std::string* paragraph = nullptr;
  };
  // line after the formatter's own changes to it; placement: the
  // bibliography goes in front of this line, which is written after it (P
  // is emptied).
  Step Next(const std::string& line, const RtfLineState& state, bool placement);

 private:
  std::string p_;
  std::string ended_;
  bool insideOldBibliography_ = false;
};

}  // namespace lumora::citation
