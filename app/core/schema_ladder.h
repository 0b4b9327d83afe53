#pragma once
// The upgrade ladder of a local user database as data: its versions, the
// steps a database at a given version runs, the statement texts of each
// step, and the categories rule of step 7.3. The statements run one at a
// time through the data module's scratch query; the SchemaManager does the
// running, the questions and the version bookkeeping.
//
// Versions (line 3 of the marker, DatabaseMarker::schemaVersion): 51 "5.1", 54 "5.4",
// 70 "7.0", 71, 73 "7.3", 80 "8.0". Every literal a statement builds has
// its single quotes doubled, the user name too, so a name such as O'Brien
// cannot break a step half-way.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::core {


// The steps, in the order they run.
enum class LadderStep { k51, k54, k70, k71, k73, k80 };

// The version a step writes when it completes (51, 54, 70, 71, 73, 80).
int StepVersion(LadderStep step);
// The format name shown in the questions ("5.1", "5.4", "7.0", "7.3",
// "8.0"; 7.1 shows none and returns "7.1").
std::string StepFormatName(LadderStep step);
// Whether the step asks Yes/No first (7.0, 7.3, 8.0), only informs (5.1,
// 5.4) or runs silently (7.1).
enum class StepPrompt { kInform, kAsk, kSilent };
StepPrompt StepPromptKind(LadderStep step);

// The steps of a database at version, decided once: every step whose
// version is above it.
std::vector<LadderStep> StepsFrom(int version);

// The options every text index of the ladder carries: the stop words, the
// separator and word characters, and from version 7.0 on the language.
std::string TextIndexOptions(bool withLanguage);

// "CREATE INDEX IF NOT EXISTS "<name>" ON "<table>" ("<field>") COMPRESS
// FULL" (DESC INDEX when descending).
std::string CreateIndexStatement(std::string_view name, std::string_view table, std::string_view field,
                                 bool descending = false);

// Single quotes doubled, for a literal between single quotes.
std::string SqlQuoted(std::string_view text);

// The messages of the ladder.
std::string AskMessage(LadderStep step, const std::string& databaseFolder);
std::string InformMessage(LadderStep step);
std::string DeclineMessage(const std::string& markerPath);

// ---- statements of the steps that need no value from the database ----
std::vector<std::string> Step51Statements();
std::vector<std::string> Step54Statements();
std::vector<std::string> Step71Statements();
// Step 7.3's index and table statements before the link walk (items 1, 2).
std::vector<std::string> Step73IndexStatements();
// Items 5 and 6 (after the walk and the Last_post check).
std::vector<std::string> Step73NoteAndLinkStatements();
// Items 2 to 7 of step 8.0 (the table changes; the folder moves and the new
// roots are the manager's).
std::vector<std::string> Step80Statements();

// ---- statement builders of the steps that read values first ----
// The root-folder insert of steps 7.0 and 8.0.
std::string RootFolderInsert(std::string_view folder, std::string_view userName, std::string_view parent,
                             int typeId, std::string_view type, std::string_view isoDate);
// Step 7.0: the old counter tables (fld_ID, cat_ID, cir_ID, inlib_ID,
// ser_ID, task_ID, note_ID, chart_ID, bib_ID) give the last
// auto-increment values, "1" for an empty one.
std::string Step70FolderAlter(std::string_view lastFld);
// The library statements (item 2), given the values of cat_ID, cir_ID,
// inlib_ID and ser_ID.
std::vector<std::string> Step70LibraryStatements(std::string_view lastCat, std::string_view lastCir,
                                                 std::string_view lastInlib, std::string_view lastSer);
std::string Step70TaskAlter(std::string_view lastTask);
std::string Step70NoteAlter(std::string_view lastNote);
std::string Step70ChartAlter(std::string_view lastChart);
// Item 6: category and cat_x.
std::vector<std::string> Step70CategoryStatements();
// Item 7: deleted.
std::string Step70DeletedCreate();
std::string Step70BibAlter(std::string_view lastBib);
// Item 9's ALTER, with the database password (double quotes doubled).
std::string Step70LinkAlter(std::string_view password);
// Item 10, in order.
std::vector<std::string> Step70DropStatements();
// The text of a reference in a link row: the first author (Authors up to
// the first ";"), a blank, the year, two blanks, "(", the type, ") ", the
// title.
std::string ReferenceLinkText(std::string_view authors, std::string_view year, std::string_view type,
                              std::string_view title);
// The two rows of one old folder membership.
std::vector<std::string> MembershipLinkInserts(std::string_view folderId, std::string_view folderText,
                                               std::string_view refId, std::string_view refText);

// The categories clean-up of step 7.3, applied to a non-empty Categories
// value, in the rule's order:
//  1. "__" becomes "_" until none is left;
//  2. exactly "_" becomes empty; one leading and one trailing "_" go;
//  3. every "_; " becomes "; ", then every "; _" becomes "; ", then every
//     "; ; " becomes "; ";
//  4. a leading "; " goes;
//  5. every "; " becomes ";;", every blank "_", every ";;" "; ".
// "Every" replaces the occurrences of one left-to-right pass, as a text
// replace does.
std::string CleanCategories73(std::string value);

}  // namespace lumora::core
