#pragma once
// RtfReader: RTF bytes into an rtf::Document.
//
// What is read, and what it becomes (anything else is passed over; the
// text of an unknown group that is not starred is read as body text):
//
// | control words                               | becomes                                   |
// | ---                                         | ---                                       |
// | {\rtfN ... }                                | the document; nothing else may come first |
// | \ansicpgN \ansi \mac \pc \pca \uN \ucN \'hh | text decoding (RtfTokenizer)              |
// | \deffN, {\fonttbl {\fN\fFAMILY\fcharsetN name;}} | Document::fonts, the \deff font first |
// | {\colortbl \redN\greenN\blueN; ...}         | colours of runs, paragraphs and cells     |
// | {\*\listtable {\list {\listlevel \levelnfcN \levelstartatN {\leveltext ...}} \listidN}} | Document::lists |
// | {\*\listoverridetable {\listoverride \listidN \lsN}} | \lsN to a list                   |
// | \pard \par \sect                            | paragraph reset; paragraph end            |
// | \ql \qc \qr \qj \qd                         | ParaFormat::align                         |
// | \li \lin \ri \rin \fi \sb \sa \sl \slmult   | indents, spacing, line spacing            |
// | \tqr \tqc \tqdec \tldot \tlhyph \tlul \tlth \tleq \txN \tbN | tab stops                 |
// | \outlinelevelN \cbpatN \pagebb \keep \keepn | outline level, shading, breaks and keeps  |
// | \lsN \ilvlN, {\*\pn ...} with \pntext       | list membership (the old form makes a list)|
// | \plain \fN \fsN \b \i \ul* \ulnone \strike \striked \super \sub \nosupersub \caps \scaps \v \protect \cfN \cbN \highlightN | CharFormat |
// | \tab \line \page, \emdash \endash \bullet \lquote \rquote \ldblquote \rdblquote \emspace \enspace \qmspace \zwj \zwnj \ltrmark \rtlmark \~ \_ | items and characters; \- is dropped |
// | {\field {\*\fldinst ...} {\fldrslt ...}}    | Field: instruction text and result items  |
// | {\*\bkmkstart name} {\*\bkmkend name}       | bookmark start and end                    |
// | {\pict \pngblip|\jpegblip \picwN \pichN \picwgoalN \pichgoalN hex or \bin} | Picture |
// | {\pict} of any other kind, {\object ...}, {\shp ...} | Opaque, kept byte for byte; the text of \result / \shprslt beside it |
// | \trowd \trgaphN \trleftN \clbrdrt/l/b/r \brdrs \brdrdb \brdrdot \brdrdash \brdrth \brdrnone \brdrwN \brdrcfN \clmgf \clmrg \clvmgf \clvmrg \clcbpatN \cellxN \intbl \cell \row | Table, Row, Cell |
// | \nestcell \nestrow (nested tables)          | a tab and a line break in the outer cell  |
// | {\stylesheet} {\info} {\header..} {\footer..} {\footnote} {\annotation} {\pntext} {\listtext} {\xe} {\tc} {\nonshppict}, unknown {\*\...} | skipped |
//
// Malformed input raises RtfError with the offset (RtfTokenizer's errors,
// and input that does not start with "{\rtf"). Two faults that the
// platform's readers tolerate are warnings in Document::warnings: a
// document cut short before its last closing braces (it ends there), and
// text after the group of the document has closed (the program's own
// exports end "\par }}", one brace more than they open); what follows the
// document is not read.
//
// The reader takes the input whole and keeps no copy of it beyond the
// model; its work is linear in the input.

#include <string_view>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

// True when bytes, after blanks, line ends and a UTF-8 byte order mark,
// start with "{\rtf".
bool LooksLikeRtf(std::string_view bytes);

class RtfReader {
 public:
  Document Read(std::string_view rtf);
};

}  // namespace lumora::rtf
