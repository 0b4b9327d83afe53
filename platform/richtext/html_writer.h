#pragma once
// HtmlWriter: an rtf::Document as an HTML page, the twin of RtfWriter for
// the places that save a rich-text document "as .htm" (the composition's
// compile). What it writes:
//
//   <!DOCTYPE html>, <HTML>, <HEAD> with the charset (UTF-8) and the title,
//   <BODY> (in the document's font 0, its default font) and one line per
//   paragraph:
//   <P CLASS="rt" STYLE="text-align:...;margin-left:...pt;...">runs</P>
//   lists as <UL>/<OL TYPE="A|a|I|i|1" START="n"> around their paragraphs'
//   <LI CLASS="rt" ...> lines; tables as <TABLE BORDER="1"> with <TR> and
//   <TD COLSPAN ROWSPAN> holding the cell's paragraphs; </BODY></HTML>.
//
// Every paragraph starts its own line with "<P CLASS" (or "<LI CLASS"
// inside a list), where the citation engine's HTML manuscript formatter
// ends paragraphs, and lines end with CR LF.
//
// Within a paragraph: a run's bold, italic, underline, strike, super- and
// subscript become <B>, <I>, <U>, <S>, <SUP>, <SUB>; its font (other than
// font 0), size, colour and background a <SPAN STYLE="...">; hidden text is
// left out; a tab is &emsp;, a line break <BR>, a page break a <BR> too; a HYPERLINK field is
// <A HREF="address"> around its result (only http, https, mailto, ftp and
// file addresses and "#bookmark" are linked; any other address gives the
// result alone), any other field its result; a bookmark start is an empty
// <A NAME="name"></A>; a PNG or JPEG picture an <IMG> with a data: address;
// opaque groups give the text they show. Text is escaped (&amp; &lt; &gt;
// &quot; &#39;) and stays UTF-8; attributes are escaped the same way.

#include <string>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

struct HtmlWriteOptions {
  std::string title;  // the page's <TITLE>, escaped
};

class HtmlWriter {
 public:
  std::string Write(const Document& doc, const HtmlWriteOptions& options = {});
};

}  // namespace lumora::rtf
