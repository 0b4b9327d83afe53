#pragma once
// The compile settings of a composition: every option of the Compile tab,
// the ".lcs" files that hold them in Global/, and the Setting box's rules
// over the dialog service. The tab shows and edits a CompileSettings; the
// compile (compile_job.h) reads one.
//
// File format: 68 lines "key=value", each ended by CR LF, in the order of
// kCompileSettingKeys. Values are written as they stand (no quoting; a line
// break in a value is written as a blank so it cannot start another line).
// A reader finds a key by the text before the first "=", compared without
// regard to case; the first matching line counts, unknown lines and the
// order of lines do not matter.
//
// Value forms: Booleans "yes"/"no" (only "yes", case-sensitive, is true);
// style names and box texts as they stand; numbers in decimal; colours as
// red + 256 x green + 65536 x blue; the sample's alignment "left", "right",
// "center", "justified"; a title block's alignment as the box item's text.
//
// Loading (loadCompileSettings), in the order of the tab's controls:
//  1. Boolean keys check their box exactly for "yes"; a missing key clears it.
//  2. The two style boxes and the sort box take their text; a missing key
//     empties them.
//  3. The sample takes the font name (a missing or empty one keeps the
//     current name), size, text and paragraph colour, and the alignment when
//     the value is one of the four lower-case words.
//  4. Indents; line spacing from its key, 240 when missing or not a number;
//     the line-spacing box follows only for 240, 360 and 480.
//  5. The list style box (0 when missing, not a number or outside 0-7).
//  6. "Notes to be compiled" (0 to 3).
//  7. The 24 field boxes.
//  8. Each title block: the alignment item whose text equals the value
//     without regard to case (none when no item does), font name and size,
//     and bold, italic, underline added for "yes" (anything else leaves the
//     style as it was).
// A missing or non-numeric value of a numeric key (size, colours, indents,
// "notes to be compiled", a title font size) keeps that control's current
// value, the load goes on, and the key is returned so the window can name
// it: a damaged file never leaves the tab half loaded.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/richtext/rtf_document.h"

namespace lumora::ui {
class IDialogs;
}

namespace lumora::notes {

inline constexpr const char* kCompileSettingsExtension = ".lcs";
inline constexpr const char* kDefaultCompileSettingsName = "Book";
inline constexpr const char* kDefaultCompileStyle = "J. Med. Chem.";
inline constexpr const char* kSaveAsQuestion =
    "The setting changes have been saved. Do you want to create a new settings file?";
inline constexpr const char* kSaveAsCaption = "Input Box";
inline constexpr const char* kSaveAsPrompt = "Save As:";
inline constexpr const char* kSaveAsPreset = "Enter file name here";
inline constexpr const char* kNoCompileSettingsMessage =
    "There is no compile settings file under your Global sub-folder.";

// The 68 keys in file order.
extern const std::array<const char*, 68> kCompileSettingKeys;

// The list style box's items by index; index 0 changes nothing.
inline constexpr std::array<const char*, 8> kListStyleItems = {"No Change", "None",        "Bullets",     "A) B) C)",
                                                               "a) b) c)",  "I) II) III)", "i) ii) iii)", "1) 2) 3)"};
// The line spacing box's items and their spacing in twips.
inline constexpr std::array<const char*, 3> kLineSpacingItems = {"Single", "1.5 lines", "Double"};
inline constexpr std::array<int, 3> kLineSpacingTwips = {240, 360, 480};
// "Notes to be compiled".
inline constexpr std::array<const char*, 4> kNotesToCompileItems = {"All notes in outline", "Included for export",
                                                                    "Excluded for export", "Selected in outline"};
// A title block's alignment items.
inline constexpr std::array<const char*, 4> kTitleAlignItems = {"Left", "Right", "Center", "Justified"};
inline constexpr std::array<const char*, 2> kSugReadSortItems = {"Authors", "Year"};

// The four node classes, in the order of the tab's rows (and of the title
// style's look-up).
enum class NodeClass { FirstLevel = 0, SecondLevel = 1, OtherParent = 2, Child = 3 };
inline constexpr std::array<const char*, 4> kNodeClassCaptions = {"First level notes", "Second level notes",
                                                                  "Other parent notes", "Child notes"};
// The six fields of a row, in column order.
enum class NoteField { Title = 0, Note = 1, Abstract = 2, Misc = 3, Metadata = 4, Links = 5 };

// A font as the sample boxes and the font dialog hold it; size in points.
struct FontAttrs {
  std::string name = "Times New Roman";
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const FontAttrs&) const = default;
};

// The default-format sample's attributes.
struct SampleFormat {
  std::string fontName = "Times New Roman";
  int fontSize = 12;            // points
  int textColor = 0;            // red + 256 green + 65536 blue
  int paragraphColor = 0xFFFFFF;  // white: no shading
  rtf::Align alignment = rtf::Align::Left;
  int indentLeft = 0;           // twips
  int indentRight = 0;
  int indentFirst = 0;
  int lineSpacing = 240;        // twips: 240 single, 360 1.5 lines, 480 double
  bool operator==(const SampleFormat&) const = default;
};

struct TitleBlock {
  int alignItem = 0;  // index into kTitleAlignItems; -1 none
  FontAttrs font;
  bool operator==(const TitleBlock&) const = default;
};

struct CompileSettings {
  bool convertTempCitations = false;
  std::string citationStyle = kDefaultCompileStyle;
  bool includeSuggestedReading = false;
  std::string suggestedReadingStyle = kDefaultCompileStyle;
  std::string suggestedReadingSort = "Authors";
  bool includeOutline = false;
  bool includeIndex = false;
  bool includeGlossary = false;
  bool useDefinedFormat = false;
  SampleFormat sample;
  int lineSpacingItem = 0;  // index into kLineSpacingItems; -1 none
  int listStyle = 0;        // index into kListStyleItems
  int notesToCompile = 0;   // index into kNotesToCompileItems
  // fields[class][field]
  std::array<std::array<bool, 6>, 4> fields{};
  std::array<TitleBlock, 4> titles{};

  bool field(NodeClass c, NoteField f) const {
    return fields[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
  }
  bool operator==(const CompileSettings&) const = default;
};

// "yes" for a checked box, else "no".
std::string getBoolStr(bool checked);
// True exactly for "yes".
bool getStrBool(std::string_view text);
// "yes" when the font has the style "bold", "italic" or "underline".
std::string getBoolFontStyle(const FontAttrs& font, std::string_view style);

// The 68 lines (without line ends) in file order.
std::vector<std::string> CompileSettingsLines(const CompileSettings& settings);
// Applies the lines of a file to settings; the numeric keys whose value
// was missing or not a number, in file order.
std::vector<std::string> ApplyCompileSettings(const std::vector<std::string>& lines, CompileSettings& settings);

// Writes the file, replacing it; raises std::runtime_error naming the path
// and the system's message when it cannot be written.
void saveCompileSettings(const std::string& path, const CompileSettings& settings);
// Reads the file into settings; the keys ApplyCompileSettings returns.
// Raises std::runtime_error naming the path when it cannot be read.
std::vector<std::string> loadCompileSettings(const std::string& path, CompileSettings& settings);

// The list style rule: every paragraph already in a list gets a new list
// of the style's kind (index - 1): "Bullets" a bullet (character 149 of
// Windows-1252, U+2022) with an indent of 240 twips, the numbered kinds
// "." after the number and an indent of 300. Index 0 (and anything outside
// 1-7) changes nothing; paragraphs not in a list are left alone.
void setListStyle(rtf::Document& doc, int listStyleIndex);

// --- The Setting box --------------------------------------------------------------------------

// Whether a typed name may name a settings file: not empty, and no "/",
// "\", ".." or control character (the file must stay in Global/).
bool SafeCompileSettingsName(std::string_view name);
// The message for a name that SafeCompileSettingsName refuses.
std::string UnsafeCompileSettingsNameMessage(std::string_view name);
// globalDir + name + ".lcs" (an existing file whose name differs only in
// case, "Thesis.LCS", is that file); raises std::invalid_argument for an
// unsafe name.
std::string CompileSettingsPath(const std::string& globalDir, std::string_view name);
// The names (without extension) of the files of globalDir whose upper-cased
// name contains ".LCS", sorted.
std::vector<std::string> ListCompileSettings(const std::string& globalDir);

// The Setting box over the settings the tab edits.
class CompileSettingBox {
 public:
  CompileSettingBox(std::string globalDir, CompileSettings& settings, ui::IDialogs& dialogs);

  // Window creation: the list from Global/, the stored "last compile
  // settings file" shown when listed (else the first), that file loaded.
  // Without any file the message above is shown and the settings keep their
  // values. The numeric keys the load could not read.
  std::vector<std::string> open(const std::optional<std::string>& lastName);

  const std::vector<std::string>& items() const { return items_; }
  const std::string& shown() const { return shown_; }

  // Opening the list: the settings saved to the shown file.
  void dropDown();
  // Choosing a name: shown, and loaded when its file exists (false when
  // there is none; the settings stay).
  bool change(const std::string& name, std::vector<std::string>* badKeys = nullptr);
  // "Save Settings As...": saved to the shown file; asked whether to make a
  // new one; the input box; the preset text returned stops; a name that is
  // not safe is refused with a message; otherwise saved under it, added to
  // the list (a second time when listed already) and shown. The new name,
  // or nullopt when nothing new was written.
  std::optional<std::string> saveAs();
  // Window close: saved to the shown file; the name to store in "last
  // compile settings file" (empty when none is shown).
  std::string close();

 private:
  std::string globalDir_;
  CompileSettings& settings_;
  ui::IDialogs& dialogs_;
  std::vector<std::string> items_;
  std::string shown_;
};

}  // namespace lumora::notes
