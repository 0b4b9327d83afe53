#pragma once
// The texts the compile puts into a manuscript, as pure functions: the node
// classes and the fields they include, the section heads, the Metadata
// lines, the link lines, the index terms of a note's keywords, the
// statements of the closing sections, and the manuscript's file name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/compile/compile_settings.h"
#include "app/notes/note_stores.h"

namespace lumora::notes {

inline constexpr const char* kAbstractHead = "==================== Abstract ====================";
inline constexpr const char* kMiscHead = "==================== Misc ====================";
inline constexpr const char* kMetadataHead = "==================== Metadata ====================";
inline constexpr const char* kLinksHead = "==================== Links ====================";
inline constexpr const char* kTocHeading = "Table of Contents";
inline constexpr const char* kSuggestedReadingHeading = "Suggested Reading";
inline constexpr const char* kGlossaryHeading = "Glossary";
inline constexpr const char* kIndexHeading = "Index";
inline constexpr const char* kTocInstruction = " TOC \\o \"1-5\" \\h \\z \\u ";
inline constexpr const char* kIndexInstruction = " INDEX \\c \"2\" \\z \"1033\" ";
inline constexpr const char* kNoteBookmarkPrefix = "bkmkNoteID";
inline constexpr const char* kCompileFieldsMessage =
    "After the document is opened in Word, press Ctrl+A to select all, and press F9 to generate the TOC and Index.";
// The stem of a manuscript whose composition name leaves nothing usable.
inline constexpr const char* kDefaultManuscriptStem = "composition";
// The longest stem, in bytes, so the name with "_p" and the extension stays
// within the file system's 255.
inline constexpr std::size_t kMaxManuscriptStemBytes = 200;

// Whether a node falls under a class: "First level notes" a parent at level
// 0, "Second level notes" a parent at level 1, "Other parent notes" any
// parent, "Child notes" any leaf (a level-0 leaf too).
bool InNodeClass(NodeClass c, bool parent, int level);

// What goes into the manuscript for one node.
struct NodeFields {
  std::array<bool, 6> include{};  // by NoteField
  // The class whose title block styles the title: the first class in the
  // order first level, second level, other parent, child that matches and
  // has its Title box checked.
  std::optional<NodeClass> titleClass;
  bool has(NoteField f) const { return include[static_cast<std::size_t>(f)]; }
};
// A field goes in when any matching class has it checked.
NodeFields FieldsOfNode(const CompileSettings& settings, bool parent, int level);

// The Metadata lines of a note row (fields by name, as text).
std::vector<std::string> MetadataLines(const FieldTexts& note);
// One link line by its Link_to.
std::string LinkLine(const std::string& linkTo, const std::string& linkToRec, const std::string& linkToId);
// The links that leave a note, as the compile lists them.
std::string NoteLinksSql(int noteId);
// The index terms of a note's keywords: the keywords with "; " appended,
// cut at each "; " (an empty term too, so a trailing "; " gives one more);
// no keywords give no terms.
std::vector<std::string> KeywordTerms(const std::string& keywords);

// The closing sections' statements for composition F.
std::string SuggestedReadingChaptersSql(int folderId);
// The references of a chapter ordered by Year_pub ("Year") or Authors
// (anything else); quotes in the chapter doubled; references in the
// recycle bin left out, as the Suggested Reading page leaves them out.
std::string SuggestedReadingRefsSql(int folderId, const std::string& chapter, const std::string& sortBy);
std::string GlossarySql(int folderId);

// The manuscript's file name stem from the composition's folder name: path
// separators, "..", control characters and the characters Windows names
// refuse (< > : " | ? *) become "_"; cut to kMaxManuscriptStemBytes at a
// character boundary; an empty result is "composition".
std::string ManuscriptStem(std::string_view folderName);

}  // namespace lumora::notes
