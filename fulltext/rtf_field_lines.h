#pragma once
// RtfFieldToLines: a rich-text field as the lines an OnProcessField handler
// hands to the engine, so that the index holds the document's words and no
// control words.
//
// The field's bytes go through the RTF core (platform/richtext): RTF (a
// value starting "{\rtf") gives one line per paragraph, never wrapped;
// anything else is plain text, one line per line. A field the RTF core
// refuses as malformed gives no lines: the record's other fields are
// indexed and the build goes on.

namespace lumora {
class TField;
class TStrings;
}  // namespace lumora

namespace lumora::fulltext {

// Replaces the content of lines with the text lines of field (a BLOB or
// memo field; a null field gives none). EKestrix "Invalid parameter"
// without a list or a field.
void RtfFieldToLines(const lumora::TField* field, lumora::TStrings* lines);

}  // namespace lumora::fulltext
