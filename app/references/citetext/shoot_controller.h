#pragma once
// The shoot commands: a citation put on the clipboard and pasted by Word or
// WordPerfect into the text, a footnote or an endnote.
//
// The probe tries Word ("WinWord"/"System") first, then WordPerfect
// ("WPWin"/"COMMANDS"), closing the link it opened; the chosen word
// processor's link is opened again for the macro and closed after it.
//
// Shoot Temporary (shootTemporary): the temporary citation of the current
// or selected references, "^na " or "^ny " before its first ID symbol for
// the suppress-author and suppress-year forms, pasted with "[EditPaste]" or
// "EditPaste WPActivate()".
// Shoot formatted (shootFormatted): the action's copy (in-text citation,
// bibliography entry or temporary citation) pasted by the action's macro;
// selected text in the record editor is typed first. While it runs, a
// style whose Cit_number is "yes" has the footnote tag set, so that a
// single record is numbered -1 (no number: the word processor numbers its
// own notes).

#include <string>
#include <string_view>

#include "app/references/citetext/bridge_texts.h"

namespace lumora::citation {
class SettingsStore;
}

namespace lumora::references {

class IBridgeMessages;
class IClipboard;
class IWordProcessorClient;
class TempCitationCopier;

enum class WordProcessor { None, Word, WordPerfect };

struct ShootStyle {
  std::string name;       // the format row's first field (Journal_abbr)
  std::string citNumber;  // Cit_number
};

// The formatter's side of the shoot commands.
class IShootFormatter {
 public:
  virtual ~IShootFormatter();
  virtual ShootStyle CurrentStyle() = 0;
  // The tag of Action_fmtBibToFootnote that single-record preparation reads.
  virtual void SetFootnoteTag(bool on) = 0;
  // "Copy In-text Citation" and "Copy Formatted" onto the clipboard.
  virtual void CopyInTextCitation() = 0;
  virtual void CopyFormatted() = 0;
};

struct ShootParts {
  IWordProcessorClient& client;
  TempCitationCopier& copier;
  IClipboard& clipboard;
  const citation::SettingsStore& settings;
  IShootFormatter& formatter;
  IBridgeMessages& messages;
};

class ShootController {
 public:
  explicit ShootController(ShootParts parts);

  // The word processor that answers, or None after the message.
  WordProcessor probe();
  // modifier: empty, kSuppressAuthorModifier or kSuppressYearModifier;
  // prefix: the record editor's selected text.
  void shootTemporary(std::string_view modifier = {}, std::string_view prefix = {});
  // selectedText: the record editor's selected text, typed first.
  void shootFormatted(ShootAction action, std::string_view selectedText = {});

 private:
  ShootParts parts_;
};

}  // namespace lumora::references
