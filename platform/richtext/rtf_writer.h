#pragma once
// RtfWriter: an rtf::Document as RTF in one canonical form. The citation
// engine's unformatter and the formatter's fixtures rely on this form, so
// it changes only together with them:
//
//   {\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fFAMILY\fcharsetN Name;}...}    line 1
//   {\colortbl;\redR\greenG\blueB;...}                                          line 2
//   {\*\listtable ...}{\*\listoverridetable ...}                                line 3, when there are lists
//   \pard<paragraph format>\plain <items>\par                                   one line per paragraph
//   \trowd\trgaphG\trleftL<cell definitions>\cellxN...                          a table row:
//   \pard\intbl<format>\plain <items>\par | \cell                               one line per cell paragraph,
//   \row                                                                        then the row's end
//   }
//
// Every line ends with CR LF. Within a paragraph:
// - a text run in the default format is plain text; any other run is a
//   group "{\b\i ... text}" with its control words in a fixed order, the
//   hidden-text word last, so hidden text reads "{\v text}"; adjacent runs
//   with equal formats are written as one, so a temporary citation typed
//   in pieces never spans groups;
// - "{", "}" and "\" are escaped, characters past ASCII are \uN? (no raw
//   byte above 0x7F is written), a tab is \tab, breaks \line and \page;
// - fields are {\field{\*\fldinst ...}{\fldrslt ...}}, bookmarks
//   {\*\bkmkstart name} and {\*\bkmkend name};
// - pictures are {\pict\pngblip|\jpegblip\picwN\pichN\picwgoalN\pichgoalN}
//   with their bytes in hex lines of 128 digits;
// - opaque groups are written byte for byte as they were read.
// Colours are numbered in the order of their first use; fonts and lists
// keep the model's order (font 0 is the default font).

#include <string>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

class RtfWriter {
 public:
  std::string Write(const Document& doc);
};

}  // namespace lumora::rtf
