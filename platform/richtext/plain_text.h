#pragma once
// The text of a rich-text document, one line per paragraph, as the
// full-text index and the tools want it.
//
// - A paragraph is one line, however long; an empty paragraph is an empty
//   line.
// - A table row is one line, its cells joined by a tab; the paragraphs of a
//   cell are joined by a blank.
// - A tab is a tab. A line or page break inside a paragraph is a blank, or
//   starts a new line with lineBreaksAsLines.
// - Hidden text is left out unless includeHidden (the citation engine's
//   hidden markers are not words of the note). A field gives its result;
//   its instruction only with includeFieldInstructions, followed by a blank.
//   Pictures and bookmarks give nothing; an object or shape gives the text
//   it shows.

#include <string>
#include <string_view>
#include <vector>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

struct PlainTextOptions {
  bool includeHidden = false;
  bool includeFieldInstructions = false;
  bool lineBreaksAsLines = false;
};

std::vector<std::string> PlainTextLines(const Document& doc, const PlainTextOptions& options = {});
// The lines, each ended by "\n".
std::string PlainText(const Document& doc, const PlainTextOptions& options = {});

// A rich-text field's lines for indexing: RTF (input starting "{\rtf") as
// PlainTextLines with the default options; anything else is plain text,
// split at CR LF, CR or LF (a final line end adds no empty line). Empty
// input gives no lines. Malformed RTF raises RtfError.
std::vector<std::string> RtfToLines(std::string_view bytes);

}  // namespace lumora::rtf
