/*
 * Builds and parses the texts exchanged with word-processor add-ins. Request and command strings
 * are split into their parts, and the backup, temporary and base paths are derived from a
 * manuscript name. Macros for Word and WordPerfect are built by plain concatenation, and
 * shootMacro chooses, for each paste action, what is copied and the two macros that paste it.
 * Every function is pure string work with no shared state.
 */
#include "app/references/citetext/bridge_texts.h"

namespace lumora::references {

namespace {

bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The start of the last component of a path with either separator.
std::size_t LastComponent(std::string_view f) {
  std::size_t slash = f.find_last_of("\\/");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension of the last component begins ("." included), or the
// end of f without one.
std::size_t ExtensionStart(std::string_view f) {
  std::size_t dot = f.rfind('.');
  // A dot inside a directory name is no extension: for "C:\my.dir\a" the result is the size, so
  // backupPath gives "C:\my.dir\a_backup".
  if (dot == std::string_view::npos || dot < LastComponent(f)) return f.size();
  return dot;
}

std::string Fill(std::string_view before, std::string_view value, std::string_view after) {
  return std::string(before) + std::string(value) + std::string(after);
}

}  // namespace

std::string bridgeArgument(std::string_view text, std::string_view word) {
  std::string open = std::string(word) + "(";
  std::string close = ")" + std::string(word);
  // Both delimiters are the first found in the whole text, so "ref_id(12)ref_id" gives "12". A
  // closing ")ref_id" before the opening one, or a missing delimiter, gives an empty text.
  std::size_t from = text.find(open);
  std::size_t to = text.find(close);
  if (from == std::string_view::npos || to == std::string_view::npos) return {};
  from += open.size();
  if (to < from) return {};
  return std::string(text.substr(from, to - from));
}

BridgeRequest parseRequest(std::string_view poked) {
  BridgeRequest request;
  // getGen must be the whole poke. The other requests are recognised anywhere in it and tested in
  // this order, so a poke that contains both getCit and getBib is a citation request.
  if (poked == "getGen") {
    request.kind = BridgeRequestKind::General;
  } else if (Contains(poked, "getCit")) {
    request.kind = BridgeRequestKind::Citation;
    request.refId = bridgeArgument(poked, "ref_id");
    request.citRaw = bridgeArgument(poked, "cit_raw");
  } else if (Contains(poked, "getBib")) {
    request.kind = BridgeRequestKind::Bibliography;
    request.refId = bridgeArgument(poked, "ref_id");
    request.citNum = bridgeArgument(poked, "cit_num");
  } else if (Contains(poked, "getNatCit")) {
    request.kind = BridgeRequestKind::NaturalCitation;
    request.natCit = bridgeArgument(poked, "nat_cit");
  }
  return request;
}

std::string generalSettingsReply(std::string_view citNumber, std::string_view bibSort, std::string_view citMisc) {
  // Example: "1", "2" and "x" give "cn(1)cn bs(2)bs x".
  return "cn(" + std::string(citNumber) + ")cn " + "bs(" + std::string(bibSort) + ")bs " + std::string(citMisc);
}

BridgeCommand parseCommand(std::string_view text) {
  BridgeCommand command;
  // The kind comes from substrings found anywhere in the text and does not depend on the split
  // below.
  if (Contains(text, "searchRef;") || Contains(text, "addTag;")) {
    command.kind = BridgeCommandKind::Search;
  } else if (Contains(text, "tfToRtf;") || Contains(text, "tmlToHtml;")) {
    command.kind = BridgeCommandKind::Format;
  }
  std::string_view rest = text;
  // The text is split at its first two "; ". "T; rtfToRtf; F" gives target "T", command "rtfToRtf"
  // and argument "F". With one separator the command stays empty, with none the whole text is the
  // argument, and any further "; " stays in the argument.
  std::size_t sep = rest.find("; ");
  if (sep != std::string_view::npos) {
    command.target = std::string(rest.substr(0, sep));
    rest.remove_prefix(sep + 2);
    sep = rest.find("; ");
    if (sep != std::string_view::npos) {
      command.command = std::string(rest.substr(0, sep));
      rest.remove_prefix(sep + 2);
    }
  }
  command.argument = std::string(rest);
  return command;
}

bool isFormatCommand(std::string_view command) {
  return command == kRtfToRtf || command == kUnformatRtfToRtf || command == kHtmlToHtml ||
         command == kUnformatHtmlToHtml;
}

std::string backupPath(std::string_view f) {
  std::size_t ext = ExtensionStart(f);
  // Example: "a.rtf" gives "a_backup.rtf" and "a" gives "a_backup".
  return std::string(f.substr(0, ext)) + "_backup" + std::string(f.substr(ext));
}

// The suffix goes after the extension: "a.rtf" gives "a.rtf_tmp".
std::string tmpPath(std::string_view f) { return std::string(f) + "_tmp"; }

std::string basePath(std::string_view f) { return std::string(f.substr(0, ExtensionStart(f))); }

std::string wordOpenMacro(std::string_view f) { return Fill("[FileOpen \"", f, "\"]"); }

std::string wordSaveAsMacro(std::string_view f) {
  // Example: "C:\a.rtf" gives [FileSaveAs .Name = "C:\a.doc" .Format = 0].
  return Fill("[FileSaveAs .Name = \"", basePath(f), ".doc\" .Format = 0]");
}

std::string wordPerfectRtfMacro(std::string_view f) {
  // One macro opens the RTF file and saves it next to itself under the same base name with ".wpd".
  return Fill("FileOpen(Filename: \"", f, "\"; Format: RTF!) ") +
         Fill("FileSave(Filename: \"", basePath(f), ".wpd\"; ExportType: WordPerfect_7!; Overwrite: Yes!) WPActivate()");
}

std::string wordPerfectHtmlMacro(std::string_view f) {
  return Fill("FileOpen(Filename: \"", f, "\"; Format: HTML!) ") +
         Fill("FileSave(Filename: \"", basePath(f), ".htm\"; ExportType: HTML!; Overwrite: Yes!) WPActivate()");
}

std::string wordInsertMacro(std::string_view text) { return Fill("[Insert \"", text, "\"]"); }

std::string wordPerfectTypeMacro(std::string_view text) { return Fill("Type (Text: \"", text, "\")"); }

ShootMacro shootMacro(ShootAction action, bool noteStyle) {
  // Each action gives what to copy first, then the Word macro and the WordPerfect macro that paste
  // it.
  switch (action) {
    case ShootAction::CitToWp:
      return {ShootCopy::InTextCitation, "[EditPaste][DeleteBackWord]",
              "EditPaste DeleteCharPrevious() WPActivate()"};
    case ShootAction::BibToEndnote:
      // A note style copies the in-text citation even for a bibliography action, and its macros
      // have one delete-back step fewer.
      if (noteStyle) {
        return {ShootCopy::InTextCitation,
                "[InsertFootnote .NoteType = 1, .Reference = \"\"][EditPaste][DeleteBackWord]"
                "[firstwin$ = WindowName$()][Activate firstwin$]",
                "EndnoteCreate() EditPaste DeleteCharPrevious() WPActivate() SubstructureExit()"};
      }
      return {ShootCopy::BibliographyEntry,
              "[InsertFootnote .NoteType = 1, .Reference = \"\"][EditPaste][DeleteBackWord][DeleteBackWord]"
              "[firstwin$ = WindowName$()][Activate firstwin$]",
              "EndnoteCreate() EditPaste DeleteCharPrevious() DeleteCharPrevious() WPActivate() SubstructureExit()"};
    case ShootAction::BibToFootnote:
      if (noteStyle) {
        return {ShootCopy::InTextCitation,
                "[InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][DeleteBackWord]"
                "[firstwin$ = WindowName$()][Activate firstwin$]",
                "FootnoteCreate() EditPaste DeleteCharPrevious() WPActivate() SubstructureExit()"};
      }
      return {ShootCopy::BibliographyEntry,
              "[InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][DeleteBackWord][DeleteBackWord]"
              "[firstwin$ = WindowName$()][Activate firstwin$]",
              "FootnoteCreate() EditPaste DeleteCharPrevious() DeleteCharPrevious() WPActivate() SubstructureExit()"};
    case ShootAction::ShootFormatted:
      return {ShootCopy::BibliographyEntry, "[EditPaste][DeleteBackWord][DeleteBackWord]",
              "EditPaste DeleteCharPrevious() DeleteCharPrevious()"};
    case ShootAction::TmpCitToEndnote:
      return {ShootCopy::TemporaryCitation,
              "[InsertFootnote .NoteType = 1, .Reference = \"\"][EditPaste][firstwin$ = WindowName$()]"
              "[Activate firstwin$]",
              "EndnoteCreate() EditPaste WPActivate() SubstructureExit()"};
    case ShootAction::TmpCitToFootnote:
      return {ShootCopy::TemporaryCitation,
              "[InsertFootnote .NoteType = 0, .Reference = \"\"][EditPaste][firstwin$ = WindowName$()]"
              "[Activate firstwin$]",
              "FootnoteCreate() EditPaste WPActivate() SubstructureExit()"};
  }
  // Reached only for an action value outside the listed cases; it then pastes a temporary citation
  // with the plain paste macros.
  return {ShootCopy::TemporaryCitation, kWordPaste, kWordPerfectPaste};
}

// A style name that starts with "*" is a note style; an empty name is not.
bool isNoteStyle(std::string_view styleName) { return !styleName.empty() && styleName.front() == '*'; }

bool shootSetsFootnoteTag(std::string_view citNumber) { return citNumber == "yes"; }

int shootCitationNumber(bool footnoteTag, bool answeringGetBib, int current) {
  // Example: with the footnote tag on, a shot made outside a getBib answer gives -1; otherwise
  // current is kept.
  return footnoteTag && !answeringGetBib ? -1 : current;
}

}  // namespace lumora::references
