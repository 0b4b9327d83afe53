/*
 * Sends citations to a running word processor through a client link. probe asks Word first, then
 * WordPerfect, opening and at once closing each link, and shows a message when neither answers.
 * shootTemporary puts the temporary citation on the clipboard through the copier, optionally adds
 * a modifier, then reopens the found processor's link to run its paste macro. shootFormatted sets
 * the formatter's footnote tag for the whole call, types any selected text, has the action's copy
 * placed on the clipboard, and runs the action's macro. Each command opens the link again after
 * probe and closes it when it is done.
 */
#include "app/references/citetext/shoot_controller.h"

#include "app/citation/stores.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "app/references/citetext/bridge_controller.h"
#include "app/references/citetext/temp_citation_copier.h"
#include "app/references/citetext/temp_citation_text.h"

namespace lumora::references {

IShootFormatter::~IShootFormatter() = default;

ShootController::ShootController(ShootParts parts) : parts_(parts) {}

WordProcessor ShootController::probe() {
  if (parts_.client.Open(kWordService, kWordTopic)) {
    parts_.client.Close();
    return WordProcessor::Word;
  }
  if (parts_.client.Open(kWordPerfectService, kWordPerfectTopic)) {
    parts_.client.Close();
    return WordProcessor::WordPerfect;
  }
  parts_.messages.Show(std::string(kMsgNoWordProcessor));
  return WordProcessor::None;
}

void ShootController::shootTemporary(std::string_view modifier, std::string_view prefix) {
  // The clipboard is filled before probe, so the citation is there even when no word processor
  // answers.
  parts_.copier.Copy(false, prefix);
  if (!modifier.empty()) {
    // A missing number symbol reads as empty; insertShootModifier then returns the clipboard text
    // unchanged.
    std::string id = parts_.settings.Read(citation::kNumberSymbolKey).value_or("");
    parts_.clipboard.SetText(insertShootModifier(parts_.clipboard.Text(), id, modifier));
  }
  // On None, probe has already shown its message and neither branch runs; the citation stays on
  // the clipboard only.
  WordProcessor wp = probe();
  if (wp == WordProcessor::Word) {
    if (!parts_.client.Open(kWordService, kWordTopic)) {
      parts_.messages.Show(std::string(kMsgStartWord));
      return;
    }
    // A failed paste shows a message, but the link is still closed and Word still brought to the
    // front.
    if (!parts_.client.Execute(std::string(kWordPaste))) parts_.messages.Show(std::string(kMsgWordPaste));
    parts_.client.Close();
    parts_.client.BringToFront(kWordWindowClass);
  } else if (wp == WordProcessor::WordPerfect) {
    if (!parts_.client.Open(kWordPerfectService, kWordPerfectTopic)) {
      parts_.messages.Show(std::string(kMsgStartWordPerfect));
      return;
    }
    if (!parts_.client.Execute(std::string(kWordPerfectPaste))) {
      parts_.messages.Show(std::string(kMsgWordPerfectPaste));
    }
    parts_.client.Close();
  }
}

void ShootController::shootFormatted(ShootAction action, std::string_view selectedText) {
  ShootStyle style = parts_.formatter.CurrentStyle();
  bool noteStyle = isNoteStyle(style.name);
  bool tag = shootSetsFootnoteTag(style.citNumber);
  if (tag) parts_.formatter.SetFootnoteTag(true);
  // The destructor clears the tag on every exit: the early returns after probe or a failed open,
  // and any exception from the copy or macro calls. It clears the tag only when this call set it.
  struct TagReset {
    IShootFormatter& formatter;
    bool on;
    ~TagReset() {
      if (on) formatter.SetFootnoteTag(false);
    }
  } reset{parts_.formatter, tag};

  WordProcessor wp = probe();
  if (wp == WordProcessor::None) return;
  const bool word = wp == WordProcessor::Word;
  if (!(word ? parts_.client.Open(kWordService, kWordTopic)
             : parts_.client.Open(kWordPerfectService, kWordPerfectTopic))) {
    parts_.messages.Show(std::string(word ? kMsgWordNotRunning : kMsgWordPerfectNotRunning));
    return;
  }
  if (!selectedText.empty()) {
    // The result of typing the selected text is ignored; the copy and macro run regardless.
    parts_.client.Execute(word ? wordInsertMacro(selectedText) : wordPerfectTypeMacro(selectedText));
  }
  // The action and whether the style is a note style choose both the kind of copy and the two
  // macro texts.
  ShootMacro macro = shootMacro(action, noteStyle);
  switch (macro.copy) {
    case ShootCopy::InTextCitation:
      parts_.formatter.CopyInTextCitation();
      break;
    case ShootCopy::BibliographyEntry:
      parts_.formatter.CopyFormatted();
      break;
    case ShootCopy::TemporaryCitation:
      // The temporary copy here has no prefix; selected text was already typed above.
      parts_.copier.Copy(false);
      break;
  }
  if (!parts_.client.Execute(std::string(word ? macro.word : macro.wordPerfect))) {
    parts_.messages.Show(std::string(word ? kMsgWordExecute : kMsgWordPerfectExecute));
  }
  parts_.client.Close();
  if (word) parts_.client.BringToFront(kWordWindowClass);
}

}  // namespace lumora::references
