#pragma once
// A field value in its groups and texts, in RTF and in HTML.
//
// RTF: "{" bf bp "}" "{" ff value "}" "{" af ap "}", with bf to ap the codes
// of the item's working copy. HTML: open(bf) bp close(bf) open(ff) value
// close(ff) open(af) ap close(af), with the tags of the font code strings.
//
// The value comes escaped for its output (escapeHtmlValue, addEspChar):
// rules first, escaping last. The style's own texts (bf to ap, separators,
// the "et al." text) are trusted and keep any RTF or HTML they hold; in RTF
// their characters past ASCII become \uN? as they enter the text, so no
// byte above ASCII reaches an RTF document.

#include <string>
#include <string_view>

namespace lumora::citation {

// The output a text is being built for.
enum class TextKind { Rtf, Html };

// The tags of a font code string, read word by word (a word ends at a
// blank; text after the last blank is ignored; unknown words give
// nothing): "\b " <b>, "\i " <i>, "\ul " <u>, "\super " <sup>, "\sub "
// <sub>, "\caps " and "\scaps " a span. Open and close tags come in the
// order of the words. With citationMarks (an HTML citation being built)
// "<!>" stands before the open tags and after the close tags, also for an
// empty font string.
std::string FontOpenTags(std::string_view fontCodes, bool citationMarks);
std::string FontCloseTags(std::string_view fontCodes, bool citationMarks);

// A style text as it enters RTF output (characters past ASCII as \uN?).
std::string RtfStyleText(std::string_view text);
// A style text for kind (RTF as above, HTML as it is).
std::string StyleText(std::string_view text, TextKind kind);

std::string WrapRtf(std::string_view codes, std::string_view value);
std::string WrapHtml(std::string_view codes, std::string_view value, bool citationMarks);
// WrapRtf with the font groups and texts given one by one.
std::string WrapRtfParts(std::string_view bf, std::string_view bp, std::string_view ff, std::string_view value,
                         std::string_view af, std::string_view ap);
std::string WrapHtmlParts(std::string_view bf, std::string_view bp, std::string_view ff, std::string_view value,
                          std::string_view af, std::string_view ap, bool citationMarks);

// A field value for HTML: "&", "<" and ">" as entities, except the tag
// pairs that the record editor's font-tag dialog writes into fields
// (<b> <i> <u> <sup> <sub> and their closing tags), which stay as written.
std::string escapeHtmlValue(std::string_view value);

// A field value escaped for kind: addEspChar(value, "rtf") or
// escapeHtmlValue.
std::string EscapeValue(std::string_view value, TextKind kind);

}  // namespace lumora::citation
