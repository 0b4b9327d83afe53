/*
 * Turns a CompileSettings into "key=value" lines and back, reads and writes those lines as files,
 * applies the list style rule to a rich-text document, and runs the Setting box. The box holds the
 * names of the ".lcs" files found in the global folder, the shown name, and a reference to the
 * settings the tab edits: open lists the files and loads one, change loads another, and dropDown,
 * saveAs and close write the settings back to the shown file. Before open finds a file the shown
 * name is empty, and dropDown and close then write nothing.
 */
#include "app/notes/compile/compile_settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/richtext/document_compose.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::notes {

// The file order: CompileSettingsLines pairs key i with values[i], so it must build its values in
// this same order, 20 general keys + 24 field boxes + 24 title keys = 68.
const std::array<const char*, 68> kCompileSettingKeys = {
    "convert temporary citations",
    "style for temporary citations",
    "include suggested reading",
    "style for suggested reading",
    "suggested reading sort by",
    "include outline",
    "include index",
    "include glossary",
    "use defined format",
    "default font",
    "default size",
    "default text color",
    "default paragraph color",
    "default alignment",
    "default indent left",
    "default indent right",
    "default indent first",
    "default line spacing",
    "default list style",
    "notes to be compiled",
    "include first level title",
    "include first level note",
    "include first level abstract",
    "include first level misc",
    "include first level metadata",
    "include first level links",
    "include second level title",
    "include second level note",
    "include second level abstract",
    "include second level misc",
    "include second level metadata",
    "include second level links",
    "include parent note title",
    "include parent note note",
    "include parent note abstract",
    "include parent note misc",
    "include parent note metadata",
    "include parent note links",
    "include child note title",
    "include child note note",
    "include child note abstract",
    "include child note misc",
    "include child note metadata",
    "include child note links",
    "first level title align",
    "first level title font name",
    "first level title font size",
    "first level title font bold",
    "first level title font italic",
    "first level title font underline",
    "second level title align",
    "second level title font name",
    "second level title font size",
    "second level title font bold",
    "second level title font italic",
    "second level title font underline",
    "parent note title align",
    "parent note title font name",
    "parent note title font size",
    "parent note title font bold",
    "parent note title font italic",
    "parent note title font underline",
    "child note title align",
    "child note title font name",
    "child note title font size",
    "child note title font bold",
    "child note title font italic",
    "child note title font underline",
};

namespace {

// Key indices (0-based) of the file's blocks.
constexpr std::size_t kFieldKeys = 20;  // 24 field boxes
// 20 + 24 = 44; block b owns keys 44 + 6b to 49 + 6b (align, name, size, bold, italic, underline),
// so the child block starts at 62, "child note title align".
constexpr std::size_t kTitleKeys = 44;  // 4 blocks of 6

// Only ASCII letters are lowered; other bytes, UTF-8 ones included, compare as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A value as one line: a line break would start another key.
std::string OneLine(std::string value) {
  // CR and LF each become one blank, so "a\r\nb" is written as "a  b".
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

// from_chars takes no "+", so one is skipped first; the whole text must be a number: "12" and
// "+12" give 12, "-5" gives -5, while "", "+", " 12", "12 " and values beyond int give nullopt.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return value;
}

// Keeps the low 24 bits: -1 gives 16777215 (white) and 0x1FFFFFF gives 0xFFFFFF.
int ColourNumber(int value) { return value & 0xFFFFFF; }

const char* AlignmentWord(rtf::Align a) {
  switch (a) {
    case rtf::Align::Left: return "left";
    case rtf::Align::Right: return "right";
    case rtf::Align::Center: return "center";
    case rtf::Align::Justify: return "justified";
  }
  // Only for a value outside the four enumerators; an empty word matches no alignment on loading,
  // so the sample keeps its alignment.
  return "";
}

// The lines of a file as the reader sees them: the first line of each key.
class KeyLines {
 public:
  // Holds a reference: the vector must outlive the reader, as the lines argument of
  // ApplyCompileSettings does.
  explicit KeyLines(const std::vector<std::string>& lines) : lines_(lines) {}
  // Scans every line on each call and stops at the first whose text before the first "=" matches;
  // the value is the rest as it stands, so "Default Font=Arial = x" gives "Arial = x".
  std::optional<std::string> value(std::string_view key) const {
    const std::string wanted = Lower(key);
    for (const std::string& line : lines_) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (Lower(std::string_view(line).substr(0, eq)) == wanted) return line.substr(eq + 1);
    }
    return std::nullopt;
  }

 private:
  const std::vector<std::string>& lines_;
};

}  // namespace

std::string getBoolStr(bool checked) { return checked ? "yes" : "no"; }
// Case-sensitive: "Yes" and "YES" are false.
bool getStrBool(std::string_view text) { return text == "yes"; }
// The style name is lowered first; a style other than bold, italic or underline gives "no".
std::string getBoolFontStyle(const FontAttrs& font, std::string_view style) {
  const std::string s = Lower(style);
  const bool has = s == "bold" ? font.bold : s == "italic" ? font.italic : s == "underline" ? font.underline : false;
  return getBoolStr(has);
}

// Twenty values here, then the four field rows in class order, then six per title block, so values
// ends with 68 items for the 68 keys.
std::vector<std::string> CompileSettingsLines(const CompileSettings& s) {
  std::vector<std::string> values = {
      getBoolStr(s.convertTempCitations),
      s.citationStyle,
      getBoolStr(s.includeSuggestedReading),
      s.suggestedReadingStyle,
      s.suggestedReadingSort,
      getBoolStr(s.includeOutline),
      getBoolStr(s.includeIndex),
      getBoolStr(s.includeGlossary),
      getBoolStr(s.useDefinedFormat),
      s.sample.fontName,
      std::to_string(s.sample.fontSize),
      std::to_string(ColourNumber(s.sample.textColor)),
      std::to_string(ColourNumber(s.sample.paragraphColor)),
      AlignmentWord(s.sample.alignment),
      std::to_string(s.sample.indentLeft),
      std::to_string(s.sample.indentRight),
      std::to_string(s.sample.indentFirst),
      std::to_string(s.sample.lineSpacing),
      std::to_string(s.listStyle),
      std::to_string(s.notesToCompile),
  };
  for (const auto& row : s.fields)
    for (bool on : row) values.push_back(getBoolStr(on));
  for (const TitleBlock& t : s.titles) {
    // An alignItem outside 0-3, such as -1, is written empty, and loading an empty value sets it
    // back to -1.
    values.push_back(t.alignItem >= 0 && t.alignItem < 4 ? kTitleAlignItems[static_cast<std::size_t>(t.alignItem)]
                                                          : "");
    values.push_back(t.font.name);
    values.push_back(std::to_string(t.font.size));
    values.push_back(getBoolFontStyle(t.font, "bold"));
    values.push_back(getBoolFontStyle(t.font, "italic"));
    values.push_back(getBoolFontStyle(t.font, "underline"));
  }
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kCompileSettingKeys.size(); ++i)
    lines.push_back(std::string(kCompileSettingKeys[i]) + "=" + OneLine(values[i]));
  return lines;
}

std::vector<std::string> ApplyCompileSettings(const std::vector<std::string>& lines, CompileSettings& s) {
  const KeyLines file(lines);
  std::vector<std::string> bad;
  auto key = [](std::size_t i) { return kCompileSettingKeys[i]; };
  // A missing key reads as "" and so clears the box.
  auto boolean = [&](std::size_t i, bool& box) { box = getStrBool(file.value(key(i)).value_or("")); };
  auto text = [&](std::size_t i, std::string& box) { box = file.value(key(i)).value_or(""); };
  // A numeric key: read, or the control keeps its value and the key is named.
  auto number = [&](std::size_t i, int& control) {
    const std::optional<int> n = Number(file.value(key(i)).value_or(""));
    if (n) {
      control = *n;
    } else {
      bad.push_back(key(i));
    }
  };

  // 1-2. General boxes and the style and sort boxes.
  boolean(0, s.convertTempCitations);
  text(1, s.citationStyle);
  boolean(2, s.includeSuggestedReading);
  text(3, s.suggestedReadingStyle);
  text(4, s.suggestedReadingSort);
  boolean(5, s.includeOutline);
  boolean(6, s.includeIndex);
  boolean(7, s.includeGlossary);
  boolean(8, s.useDefinedFormat);

  // 3. The sample's font, colours and alignment.
  if (const std::optional<std::string> font = file.value(key(9)); font && !font->empty()) s.sample.fontName = *font;
  number(10, s.sample.fontSize);
  number(11, s.sample.textColor);
  // Masked even when the number was not read, so a kept colour is also brought into 24 bits.
  s.sample.textColor = ColourNumber(s.sample.textColor);
  number(12, s.sample.paragraphColor);
  s.sample.paragraphColor = ColourNumber(s.sample.paragraphColor);
  const std::string align = file.value(key(13)).value_or("");
  // Exact lower-case words only: "Left" or a missing key keeps the current alignment.
  if (align == "left") s.sample.alignment = rtf::Align::Left;
  if (align == "right") s.sample.alignment = rtf::Align::Right;
  if (align == "center") s.sample.alignment = rtf::Align::Center;
  if (align == "justified") s.sample.alignment = rtf::Align::Justify;

  // 4. Indents and line spacing.
  number(14, s.sample.indentLeft);
  number(15, s.sample.indentRight);
  number(16, s.sample.indentFirst);
  // Unlike the other numbers, a bad line spacing falls back to 240 and is not reported.
  s.sample.lineSpacing = Number(file.value(key(17)).value_or("")).value_or(240);
  // lineSpacingItem is set only on a match; 300, for example, leaves the box's previous item.
  for (std::size_t i = 0; i < kLineSpacingTwips.size(); ++i)
    if (s.sample.lineSpacing == kLineSpacingTwips[i]) s.lineSpacingItem = static_cast<int>(i);

  // 5. List style.
  const int list = Number(file.value(key(18)).value_or("")).value_or(0);
  // A value outside 0-7 becomes 0 and is not reported.
  s.listStyle = list >= 0 && list < static_cast<int>(kListStyleItems.size()) ? list : 0;

  // 6. Notes to be compiled.
  const std::optional<int> notes = Number(file.value(key(19)).value_or(""));
  // Both a missing value and one outside 0-3 are reported, and the control keeps its value: "5"
  // names the key and leaves notesToCompile unchanged.
  if (notes && *notes >= 0 && *notes < static_cast<int>(kNotesToCompileItems.size())) {
    s.notesToCompile = *notes;
  } else {
    bad.push_back(key(19));
  }

  // 7. The 24 field boxes.
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t f = 0; f < 6; ++f) boolean(kFieldKeys + row * 6 + f, s.fields[row][f]);

  // 8. Title blocks.
  for (std::size_t b = 0; b < 4; ++b) {
    TitleBlock& t = s.titles[b];
    const std::size_t at = kTitleKeys + b * 6;
    const std::string a = Lower(file.value(key(at)).value_or(""));
    // Reset first, so a value matching no item leaves -1 rather than the block's earlier
    // alignment.
    t.alignItem = -1;
    for (std::size_t i = 0; i < kTitleAlignItems.size(); ++i)
      if (a == Lower(kTitleAlignItems[i])) t.alignItem = static_cast<int>(i);
    if (const std::optional<std::string> name = file.value(key(at + 1)); name && !name->empty()) t.font.name = *name;
    number(at + 2, t.font.size);
    if (getStrBool(file.value(key(at + 3)).value_or(""))) t.font.bold = true;
    if (getStrBool(file.value(key(at + 4)).value_or(""))) t.font.italic = true;
    if (getStrBool(file.value(key(at + 5)).value_or(""))) t.font.underline = true;
  }
  return bad;
}

// Lines are joined with CR LF; when the writer returns false the error names the path and the
// system message for errno.
void saveCompileSettings(const std::string& path, const CompileSettings& settings) {
  if (!sys::WriteFileAtomically(path, sys::JoinTextLines(CompileSettingsLines(settings), "\r\n")))
    throw std::runtime_error("Cannot write \"" + path + "\": " + std::strerror(errno));
}

// An unreadable file throws; damaged values do not, they come back as the keys
// ApplyCompileSettings names.
std::vector<std::string> loadCompileSettings(const std::string& path, CompileSettings& settings) {
  std::string bytes;
  if (!sys::ReadFileBytes(path, bytes))
    throw std::runtime_error("Cannot read \"" + path + "\": " + std::strerror(errno));
  return ApplyCompileSettings(sys::SplitTextLines(sys::DecodeTextBytes(bytes)), settings);
}

// Example: index 2, "Bullets", gives kind 1, a bullet and an indent of 240, so a paragraph at
// level 2 gets a left indent of 720 and a first-line indent of -240; index 7 gives Decimal with
// 300.
void setListStyle(rtf::Document& doc, int listStyleIndex) {
  if (listStyleIndex < 1 || listStyleIndex >= static_cast<int>(kListStyleItems.size())) return;
  const int kind = listStyleIndex - 1;  // 0 None, 1 Bullets, 2 A), 3 a), 4 I), 5 i), 6 1)
  static constexpr std::array<rtf::ListKind, 7> kKinds = {
      rtf::ListKind::None,       rtf::ListKind::Bullet,     rtf::ListKind::UpperLetter, rtf::ListKind::LowerLetter,
      rtf::ListKind::UpperRoman, rtf::ListKind::LowerRoman, rtf::ListKind::Decimal};
  const bool bullets = kind == 1;
  const int indent = bullets ? 240 : 300;
  int newList = -1;
  // The list is made lazily at the first list paragraph, so a document without list paragraphs
  // gains no list, and every list paragraph then shares that one list of nine alike levels.
  rtf::ForEachParagraph(doc, [&](rtf::Paragraph& p) {
    if (p.format.list < 0) return;
    if (newList < 0) {
      rtf::List list;
      for (int level = 0; level < 9; ++level) {
        rtf::ListLevel l;
        l.kind = kKinds[static_cast<std::size_t>(kind)];
        // Character 149 of Windows-1252 is the bullet U+2022.
        l.text = bullets ? "\xE2\x80\xA2" : kind == 0 ? "" : ".";
        list.levels.push_back(std::move(l));
      }
      doc.lists.push_back(std::move(list));
      newList = static_cast<int>(doc.lists.size() - 1);
    }
    p.format.list = newList;
    // A negative level is treated as level 0.
    const int level = p.format.listLevel < 0 ? 0 : p.format.listLevel;
    p.format.leftIndent = indent * (level + 1);
    p.format.firstIndent = -indent;
  });
}

// --- The Setting box --------------------------------------------------------------------------

bool SafeCompileSettingsName(std::string_view name) {
  // ".." is refused anywhere, "a..b" too; a single dot and bytes from 0x80 up pass.
  if (name.empty()) return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string UnsafeCompileSettingsNameMessage(std::string_view name) {
  return "The name \"" + std::string(name) +
         "\" cannot be used for a settings file: it must not be empty or hold \"/\", \"\\\", \"..\" or control "
         "characters.";
}

std::string CompileSettingsPath(const std::string& globalDir, std::string_view name) {
  // Throws before any file system access; an empty globalDir gets no "/" and yields a bare name.
  if (!SafeCompileSettingsName(name)) throw std::invalid_argument(UnsafeCompileSettingsNameMessage(name));
  std::string dir = globalDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // "Thesis.LCS" is the file of the listed name "Thesis", as it would be on
  // the platform whose names ignore case.
  return sys::ResolveDiskFileName(dir + std::string(name) + kCompileSettingsExtension);
}

std::vector<std::string> ListCompileSettings(const std::string& globalDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the walk without throwing, leaving the names found so far.
  for (std::filesystem::directory_iterator it(globalDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string file = it->path().filename().string();
    std::string upper = file;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // ".LCS" may stand anywhere: "a.lcs.bak" matches, and its stem() is "a.lcs".
    if (upper.find(".LCS") == std::string::npos) continue;
    names.push_back(it->path().stem().string());
  }
  // Byte order: upper-case names sort before lower-case, "Zed" before "apple".
  std::sort(names.begin(), names.end());
  return names;
}

CompileSettingBox::CompileSettingBox(std::string globalDir, CompileSettings& settings, ui::IDialogs& dialogs)
    : globalDir_(std::move(globalDir)), settings_(settings), dialogs_(dialogs) {}

std::vector<std::string> CompileSettingBox::open(const std::optional<std::string>& lastName) {
  items_ = ListCompileSettings(globalDir_);
  // Cleared first, so with no files dropDown and close write nothing.
  shown_.clear();
  if (items_.empty()) {
    dialogs_.MessageDlg(kNoCompileSettingsMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
    return {};
  }
  shown_ = items_.front();
  // The stored name counts only when listed with the same case; otherwise the first sorted name is
  // shown.
  if (lastName && std::find(items_.begin(), items_.end(), *lastName) != items_.end()) shown_ = *lastName;
  std::vector<std::string> bad;
  change(shown_, &bad);
  return bad;
}

void CompileSettingBox::dropDown() {
  if (shown_.empty()) return;
  // Overwrites the shown file with the settings as they stand; errors from the write propagate.
  saveCompileSettings(CompileSettingsPath(globalDir_, shown_), settings_);
}

bool CompileSettingBox::change(const std::string& name, std::vector<std::string>* badKeys) {
  // The name is shown before any check, so one whose file is missing still becomes shown, and the
  // next dropDown or close creates that file.
  shown_ = name;
  if (!SafeCompileSettingsName(name)) return false;
  const std::string path = CompileSettingsPath(globalDir_, name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::vector<std::string> bad = loadCompileSettings(path, settings_);
  if (badKeys) *badKeys = std::move(bad);
  return true;
}

std::optional<std::string> CompileSettingBox::saveAs() {
  // The shown file is saved before the question, so answering no still leaves it written, as
  // kSaveAsQuestion says.
  dropDown();
  if (dialogs_.MessageDlg(kSaveAsQuestion, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
    return std::nullopt;
  const std::string name = dialogs_.InputBox(kSaveAsCaption, kSaveAsPrompt, kSaveAsPreset);
  // Only the untouched preset stops here; an empty answer reaches the name check and gets the
  // warning.
  if (name == kSaveAsPreset) return std::nullopt;
  if (!SafeCompileSettingsName(name)) {
    dialogs_.MessageDlg(UnsafeCompileSettingsNameMessage(name), ui::TMsgDlgType::mtWarning, ui::mbOK);
    return std::nullopt;
  }
  saveCompileSettings(CompileSettingsPath(globalDir_, name), settings_);
  items_.push_back(name);
  shown_ = name;
  return name;
}

std::string CompileSettingBox::close() {
  // The shown name is returned after the save, empty when open found no file.
  dropDown();
  return shown_;
}

}  // namespace lumora::notes
