#pragma once
// The texts of the word-processor bridge: the requests a word-processor
// add-in pokes and their replies, the commands it leaves in the item when
// it closes, the file names around a formatted manuscript, and every macro
// and message the program sends or shows. All are exchanged exactly as
// written here.
//
// Requests, tested in this order (case-sensitive):
//   "getGen" exactly               general settings of the output style
//   contains "getCit"               ref_id(ID)ref_id cit_raw(RAW)cit_raw
//   contains "getBib"               ref_id(ID)ref_id cit_num(N)cit_num
//   contains "getNatCit"            nat_cit(WORDS)nat_cit
// Commands: "target; command; argument", target "word" or "WPWin".

#include <string>
#include <string_view>

namespace lumora::references {

enum class BridgeRequestKind { None, General, Citation, Bibliography, NaturalCitation };

struct BridgeRequest {
  BridgeRequestKind kind = BridgeRequestKind::None;
  std::string refId;
  std::string citRaw;
  std::string citNum;
  std::string natCit;
};

// The text between the first "word(" and the first ")word"; empty when
// either is missing or they are out of order.
std::string bridgeArgument(std::string_view text, std::string_view word);
BridgeRequest parseRequest(std::string_view poked);

inline constexpr std::string_view kNoReferenceFound = "No reference found";
inline constexpr std::string_view kNatCitRequestContext =
    "Please select the required reference and click \"Continue\", or double-click on the reference.";
// "cn(" + Cit_number + ")cn " + "bs(" + Bib_sort + ")bs " + Cit_misc.
std::string generalSettingsReply(std::string_view citNumber, std::string_view bibSort, std::string_view citMisc);

enum class BridgeCommandKind { None, Search, Format };

struct BridgeCommand {
  BridgeCommandKind kind = BridgeCommandKind::None;
  std::string target;
  std::string command;
  std::string argument;
};
BridgeCommand parseCommand(std::string_view text);

inline constexpr std::string_view kTargetWord = "word";
inline constexpr std::string_view kTargetWordPerfect = "WPWin";
inline constexpr std::string_view kRtfToRtf = "rtfToRtf";
inline constexpr std::string_view kUnformatRtfToRtf = "unformatRtfToRtf";
inline constexpr std::string_view kHtmlToHtml = "htmlToHtml";
inline constexpr std::string_view kUnformatHtmlToHtml = "unformatHtmlToHtml";
bool isFormatCommand(std::string_view command);

// Names around a manuscript F; "\" and "/" both separate folders.
// F less its extension + "_backup" + extension.
std::string backupPath(std::string_view f);
// F + "_tmp".
std::string tmpPath(std::string_view f);
// F less the extension of its last component.
std::string basePath(std::string_view f);

// Services, topics and the window of Word.
inline constexpr std::string_view kWordService = "WinWord";
inline constexpr std::string_view kWordTopic = "System";
inline constexpr std::string_view kWordPerfectService = "WPWin";
inline constexpr std::string_view kWordPerfectTopic = "COMMANDS";
inline constexpr std::string_view kWordWindowClass = "OpusApp";

// Macros.
inline constexpr std::string_view kWordPaste = "[EditPaste]";
inline constexpr std::string_view kWordPerfectPaste = "EditPaste WPActivate()";
std::string wordOpenMacro(std::string_view f);
std::string wordSaveAsMacro(std::string_view f);
std::string wordPerfectRtfMacro(std::string_view f);
std::string wordPerfectHtmlMacro(std::string_view f);
// Selected text typed before a citation.
std::string wordInsertMacro(std::string_view text);
std::string wordPerfectTypeMacro(std::string_view text);

// The shoot commands: what is copied and which macro pastes it.
enum class ShootAction {
  CitToWp,           // "Shoot Formatted In-text Citation"
  BibToEndnote,      // "Shoot Formatted to Endnote"
  BibToFootnote,     // "Shoot Formatted to Footnote"
  ShootFormatted,    // "Shoot Formatted"
  TmpCitToEndnote,   // "Shoot Temporary to Endnote"
  TmpCitToFootnote,  // "Shoot Temporary to Footnote"
};
enum class ShootCopy { InTextCitation, BibliographyEntry, TemporaryCitation };
struct ShootMacro {
  ShootCopy copy;
  std::string_view word;
  std::string_view wordPerfect;
};
ShootMacro shootMacro(ShootAction action, bool noteStyle);

// A note style's name begins with "*".
bool isNoteStyle(std::string_view styleName);
// The citation number a single record is prepared with while a shoot runs:
// -1 (no number; the word processor numbers its notes) when the style's
// Cit_number is "yes" and no "getBib" is being answered; else unchanged.
bool shootSetsFootnoteTag(std::string_view citNumber);
int shootCitationNumber(bool footnoteTag, bool answeringGetBib, int current);

// Messages.
inline constexpr std::string_view kMsgNoMatch = "There is no record matching your query.";
inline constexpr std::string_view kMsgWordPaste = "Can not make word paste the record tag.";
inline constexpr std::string_view kMsgWordPerfectPaste = "Can not make WordPerfect paste the record tag.";
inline constexpr std::string_view kMsgStartWord = "Please start Microsoft Word first.";
inline constexpr std::string_view kMsgStartWordPerfect = "Please start WordPerfect first.";
inline constexpr std::string_view kMsgNoWordProcessor =
    "Please have Word or WordPerfect running before using this command.";
inline constexpr std::string_view kMsgWordOpen = "Can not make word open the formatted document.";
inline constexpr std::string_view kMsgWordSave = "Word can not save the document in native format.";
inline constexpr std::string_view kMsgWordPerfectOpen = "Can not make WordPerfect open the formatted document.";
inline constexpr std::string_view kMsgWordExecute = "Word can not execute the command sent from Lumora correctly.";
inline constexpr std::string_view kMsgWordPerfectExecute =
    "WordPerfect can not execute the command sent from Lumora correctly.";
inline constexpr std::string_view kMsgWordNotRunning = "Microsoft Word is not running. Please run Word first.";
inline constexpr std::string_view kMsgWordPerfectNotRunning =
    "WordPerfect is not running. Please run WordPerfect first.";
// Ours: a format command naming a file that is not a manuscript of its kind.
inline constexpr std::string_view kMsgCannotFormat = "The file can not be formatted: ";

}  // namespace lumora::references
