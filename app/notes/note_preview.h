#pragma once
// The note preview page of the notes module: the note's fields as search
// links and its outgoing links, written to temp/noteHypLnks.htm, with the
// note's two rich texts (search words marked) beside it in
// temp/noteRtfHiwords.rtf and temp/noteMiscRtfHiwords.rtf; the viewer puts
// them where the page holds their marker texts.
//
// Every value is HTML-escaped exactly once, before the search words are
// marked, so the marks stay markup; a value without & < > " is written as
// it stands. Values placed in a "lumora://NoteSQL=" statement have their
// quotes doubled before the statement is URL-encoded.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::notes {

inline constexpr const char* kNoteRtfMarker = "Replace tag with Note rich text here";
inline constexpr const char* kNoteMiscRtfMarker = "Replace tag with Note_misc rich text here";

// Marks the search words in HTML and in rich text; the references module
// gives the real marks (ReferencesHiWordMarker).
class HiWordMarker {
 public:
  virtual ~HiWordMarker() = default;
  virtual std::string markHiWords(std::string_view html, std::string_view hiWords) = 0;
  virtual std::string rtfMarkHiWords(std::string_view rtf, std::string_view hiWords) = 0;
};

// Marks nothing.
class NoHiWordMarks : public HiWordMarker {
 public:
  std::string markHiWords(std::string_view html, std::string_view) override { return std::string(html); }
  std::string rtfMarkHiWords(std::string_view rtf, std::string_view) override { return std::string(rtf); }
};

// The references module's marks (hit_word_marks.h).
class ReferencesHiWordMarker : public HiWordMarker {
 public:
  std::string markHiWords(std::string_view html, std::string_view hiWords) override;
  std::string rtfMarkHiWords(std::string_view rtf, std::string_view hiWords) override;
};

// The URL form of HTML forms: ASCII letters, digits and * @ . _ - $ ! ' ( )
// stay, a blank becomes "+", every other byte "%XX".
std::string formUrlEncode(std::string_view text);

class NotePreview {
 public:
  // tempDir: the folder of the preview files (the instance's temp/).
  NotePreview(LinkStore& links, HiWordMarker& marker, std::filesystem::path tempDir)
      : links_(links), marker_(marker), tempDir_(std::move(tempDir)) {}

  // The HTML of one field of the note (names compared in upper case). The
  // NOTE and NOTE_MISC fields write their rich-text file and give the
  // marker text.
  std::string noteGetFldLinkSrch(const std::string& fieldName, std::string_view hiWords, const FieldTexts& note);
  // The links row of the note; empty when no row leaves it.
  std::string linksRow(int noteId);
  // Writes temp/noteHypLnks.htm for the note with the preview fields (the
  // names of Global/noteFldName.txt in file order); the page's path.
  std::filesystem::path noteShowHypLnks(const FieldTexts& note, const std::vector<std::string>& fields,
                                        std::string_view hiWords);

 private:
  std::string SearchLink(const std::string& target, const std::string& text) const;
  std::string ListLinks(const std::string& value, std::string_view hiWords, const std::string& statementHead,
                        const std::string& statementTail);
  std::string RichText(const std::string& value, std::string_view hiWords, const char* file, const char* marker);

  LinkStore& links_;
  HiWordMarker& marker_;
  std::filesystem::path tempDir_;
};

}  // namespace lumora::notes
