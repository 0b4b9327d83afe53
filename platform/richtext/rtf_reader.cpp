/*
 * Turns RTF bytes into a Document in one pass. The tokenizer hands each token to OnToken, and a
 * stack of Group copies carries the formatting, the destination and the build objects in force at
 * each brace depth. The first control word of a fresh group may claim a destination that decides
 * where its text goes; the claiming group owns it and turns its build into an item, font, list or
 * level when it closes. Text becomes runs of the current paragraph or of a result, and \par, \cell
 * and \row move paragraphs into blocks, cells, rows and tables. Font, colour, list and override
 * tables fill maps that later words look up, so they must precede the body.
 */
#include "platform/richtext/rtf_reader.h"

#include <map>
#include <set>

#include "platform/richtext/code_pages.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_tokenizer.h"

namespace lumora::rtf {

namespace {

// Each group carries one destination, copied from its parent, so groups nested in a skipped or
// table destination stay in it until they claim another.
enum class Dest {
  Body,          // text and items go to the group's target
  Skip,          // everything up to the group's end is passed over
  FontTable,
  ColorTable,
  BookmarkStart,
  BookmarkEnd,
  Field,         // the \field group: only its \fldinst and \fldrslt count
  FieldInst,
  Picture,
  Opaque,        // \object or \shp: only its \result or \shprslt is read
  ListTable,
  ListDef,
  ListLevelDef,
  LevelText,
  ListOverrideTable,
  ListOverride,
  Pn,
  PnText,
};

// Destinations whose text is passed over (the groups are skipped whole).
const std::set<std::string_view> kSkippedGroups = {
    "stylesheet", "info",    "header",   "headerl", "headerr", "headerf",  "footer",  "footerl",
    "footerr",    "footerf", "footnote", "annotation", "pntext", "listtext", "xe",    "tc",
    "nonshppict", "atnid",   "atnauthor", "comment", "txe",    "rxe",      "revtbl", "rsidtbl",
    "generator",  "filetbl", "fchars",   "lchars",  "pgdsctbl", "template", "userprops", "xmlnstbl",
    "latentstyles", "listname", "levelnumbers", "shpinst", "objdata", "objclass", "objname",
    "datafield",  "fldtype"};

// Shared by the field group and every group inside it, so the instruction and result written from
// inner groups reach the one Field that the owner adds when it closes.
struct FieldBuild {
  std::shared_ptr<Field> field = std::make_shared<Field>();
};

// kind stays empty unless a PNG or JPEG word is seen. haveNibble and nibble keep a byte's first
// hex digit across text tokens. binary marks data from \bin, after which hex text is ignored.
struct PictBuild {
  std::optional<PictureKind> kind;
  Picture picture;
  bool haveNibble = false;
  int nibble = 0;
  bool binary = false;
};

struct OpaqueBuild {
  std::vector<Inline> result;
};

// id is the \listid, mapped to the list's index when the group closes so that overrides can find
// it.
struct ListBuild {
  List list;
  int id = 0;
};

// levelText collects the raw \leveltext; LevelTextOf reduces it to the bullet or the suffix when
// the level closes.
struct LevelBuild {
  ListLevel level;
  std::string levelText;
  bool haveText = false;
};

// before and after collect the \pntxtb and \pntxta text. EndPn takes before as a bullet and after
// as a number's suffix.
struct PnBuild {
  ListLevel level;
  int depth = 0;
  std::string before;
  std::string after;
  bool numbered = false;
  bool continuation = false;  // \pnlvlcont: a paragraph of the list without a number
};

struct CellDef {
  Cell cell;  // without paragraphs
};

// One level of the brace stack. OpenGroup copies the parent, so formats, destination, target and
// build pointers are inherited, and changes made inside a group vanish when it is popped. Only
// owner and fresh are reset for the new group.
struct Group {
  Dest dest = Dest::Body;
  std::uint64_t start = 0;  // offset of the "{"
  int fontNumber = -1;      // the RTF font number; -1: the \deff font
  CharFormat chr;           // font resolved when a run is made
  ParaFormat para;
  bool inTable = false;
  std::vector<Inline>* target = nullptr;  // nullptr: the current paragraph
  std::shared_ptr<FieldBuild> field;
  std::shared_ptr<PictBuild> pict;
  std::shared_ptr<OpaqueBuild> opaque;
  std::shared_ptr<ListBuild> list;
  std::shared_ptr<LevelBuild> level;
  std::shared_ptr<PnBuild> pn;
  // Points into the shared PnBuild's before or after text, as chosen by \pntxtb or \pntxta.
  std::string* pnText = nullptr;
  bool owner = false;       // this group made its destination's build
  bool fresh = true;        // no text and no inner group yet: a destination may start
  std::string name;         // bookmark name
};

// Appends text without its control characters; a tab becomes a blank.
void AppendVisible(std::string& out, const std::string& text) {
  // Bytes from 0x80 up count as visible, so UTF-8 sequences pass whole.
  for (const char c : text) {
    if (c == '\t') out.push_back(' ');
    else if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
  }
}

// The blanks allowed before the {\rtf header and after the document's last brace; a NUL counts as
// one.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Maps a word that stands for one character to its code point. 0 means the word is not one;
// BodyWord uses that as its test, which works because no mapped value is 0.
char32_t SpecialCharacter(const std::string& word) {
  static const std::map<std::string, char32_t, std::less<>> kCharacters = {
      {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022},  {"lquote", 0x2018},
      {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
      {"enspace", 0x2002}, {"qmspace", 0x2005}, {"zwj", 0x200D},     {"zwnj", 0x200C},
      {"zwbo", 0x200B},   {"ltrmark", 0x200E}, {"rtlmark", 0x200F}};
  const auto it = kCharacters.find(word);
  return it == kCharacters.end() ? 0 : it->second;
}

// Holds all the state of one read. Run moves doc_ out, so one Reader serves one read.
class Reader {
 public:
  explicit Reader(std::string_view input)
      : input_(input), tokenizer_([this](const Token& t) { return OnToken(t); }) {}

  // Skips a UTF-8 byte-order mark and blanks, then requires {\rtf there; otherwise it throws
  // RtfError with the offset of the first byte not skipped.
  Document Run() {
    std::size_t begin = 0;
    if (input_.substr(0, 3) == "\xEF\xBB\xBF") begin = 3;
    while (begin < input_.size() && IsBlank(input_[begin])) ++begin;
    if (input_.substr(begin, 5) != "{\\rtf") {
      throw RtfError("the input is not RTF: it does not start with {\\rtf", begin);
    }
    // The skipped prefix is fed too, so the tokenizer has seen every byte and its offsets index
    // input_ directly, as Raw and the trailing-text check need.
    tokenizer_.Feed(input_.substr(0, begin));
    tokenizer_.Feed(input_.substr(begin));
    tokenizer_.Finish();
    // ended_ means the outermost group closed. Anything but blanks after it earns a warning and is
    // not read.
    if (ended_) {
      std::size_t rest = static_cast<std::size_t>(tokenizer_.Offset());
      while (rest < input_.size() && IsBlank(input_[rest])) ++rest;
      if (rest < input_.size()) Warn("text after the end of the document is not read", rest);
    } else {
      // The input ended inside groups, so the open ones are closed innermost first as if their
      // braces were present. Example: two open groups give "the document ends before 2 closing
      // braces".
      const int open = static_cast<int>(groups_.size());
      Warn("the document ends before " + std::to_string(open) + " closing brace" + (open == 1 ? "" : "s"),
           input_.size());
      // Raw uses this depth to count the braces that a cut-short group lacks.
      endDepth_ = groups_.size();
      KeepLastParagraphFormat();
      while (!groups_.empty()) CloseGroup(input_.size(), true);
      EndDocument();
    }
    return std::move(doc_);
  }

 private:
  void Warn(const std::string& message, std::uint64_t offset) { doc_.warnings.push_back({message, offset}); }

  Group& Top() { return groups_.back(); }

  // Words, symbols and text before the first group are ignored. The return is false only once the
  // outermost group has closed; Run then deals with what follows.
  bool OnToken(const Token& t) {
    switch (t.kind) {
      case TokenKind::GroupStart:
        OpenGroup(t.offset);
        return true;
      case TokenKind::GroupEnd:
        // The document group is about to close, so its paragraph format must be taken before the
        // pop discards it.
        if (groups_.size() == 1) KeepLastParagraphFormat();
        CloseGroup(t.offset, false);
        if (groups_.empty()) {
          EndDocument();
          ended_ = true;
          return false;
        }
        return true;
      case TokenKind::ControlWord:
        if (groups_.empty()) return true;
        Word(t);
        return true;
      case TokenKind::ControlSymbol:
        if (groups_.empty()) return true;
        Symbol(t.word);
        return true;
      case TokenKind::Text:
        if (groups_.empty()) return true;
        // After text the group is no longer fresh, so a later control word cannot claim a
        // destination.
        Top().fresh = false;
        Text(t.text);
        return true;
      case TokenKind::Binary:
        // \bin data counts only inside a picture. It replaces any hex data read so far, and binary
        // makes PictText ignore later hex.
        if (!groups_.empty() && Top().dest == Dest::Picture && Top().pict) {
          Top().pict->picture.data = t.text;
          Top().pict->binary = true;
        }
        return true;
    }
    return true;
  }

  // The parent stops being fresh, since an inner group counts like text. The new group copies the
  // parent, or starts from defaults at the top, and owns nothing yet.
  void OpenGroup(std::uint64_t offset) {
    if (!groups_.empty()) Top().fresh = false;
    Group g = groups_.empty() ? Group{} : Top();
    g.start = offset;
    g.owner = false;
    g.fresh = true;
    groups_.push_back(std::move(g));
  }

  // Closes the innermost group; synthetic when the input ended first.
  void CloseGroup(std::uint64_t offset, bool synthetic) {
    // A group that did not claim its destination only ends the scope of its formatting. The owner
    // turns its build into its result, and any item is added to the parent's target because the
    // pop comes first.
    Group g = std::move(groups_.back());
    groups_.pop_back();
    if (!g.owner) return;
    switch (g.dest) {
      // Ends the last entry even when it lacks its ';', then puts the \deff font first.
      case Dest::FontTable:
        EndFontEntry();
        OrderFonts();
        break;
      case Dest::BookmarkStart:
      case Dest::BookmarkEnd: {
        Inline item;
        item.kind = g.dest == Dest::BookmarkStart ? InlineKind::BookmarkStart : InlineKind::BookmarkEnd;
        item.text = g.name;
        if (!groups_.empty()) Add(std::move(item));
        break;
      }
      case Dest::Field: {
        Inline item;
        item.kind = InlineKind::Field;
        item.field = g.field->field;
        if (!groups_.empty()) Add(std::move(item));
        break;
      }
      case Dest::Picture:
        EndPicture(g, offset, synthetic);
        break;
      case Dest::Opaque: {
        Inline item;
        item.kind = InlineKind::Opaque;
        item.text = Raw(g.start, offset, synthetic);
        item.result = std::move(g.opaque->result);
        if (!groups_.empty()) Add(std::move(item));
        break;
      }
      case Dest::ListDef:
        // A list without levels gets one default level, so every list read here has at least one.
        // Its \listid is mapped to the new index for the override table.
        if (g.list->list.levels.empty()) g.list->list.levels.push_back(ListLevel{});
        listIds_[g.list->id] = static_cast<int>(doc_.lists.size());
        doc_.lists.push_back(std::move(g.list->list));
        break;
      case Dest::ListLevelDef:
        // A level is kept only under a list group that has room: at most 9 levels.
        if (!groups_.empty() && Top().list && Top().list->list.levels.size() < 9) {
          ListLevel level = g.level->level;
          level.text = LevelTextOf(*g.level);
          Top().list->list.levels.push_back(std::move(level));
        }
        break;
      case Dest::ListOverride:
        // Maps the override's \ls number to the list its \listid named, or to -1 if that list was
        // not defined earlier. A paragraph's \ls looks this map up.
        overrides_[overrideLs_] = overrideList_;
        break;
      case Dest::Pn:
        // EndPn runs after the pop, so the list it makes is set on the enclosing group's paragraph
        // format.
        EndPn(*g.pn);
        break;
      default:
        break;
    }
  }

  // The group's bytes from "{" through "}"; a group cut short by the end
  // of the input gets the closing braces it lacks.
  std::string Raw(std::uint64_t start, std::uint64_t end, bool synthetic) {
    // Example for a synthetic close with endDepth_ 3: the innermost group leaves 2 on the stack
    // and gets one brace; the outermost leaves 0 and gets three.
    if (!synthetic) return std::string(input_.substr(start, end + 1 - start));
    std::string raw(input_.substr(start));
    raw.append(endDepth_ - groups_.size(), '}');
    return raw;
  }

  // Makes g the owner of a new destination.
  void Become(Dest dest) {
    Group& g = Top();
    g.dest = dest;
    // Only an owner finishes the build on close. Copies made for inner groups reset owner, so the
    // item is never added twice.
    g.owner = true;
  }
  std::size_t endDepth_ = 0;

  // on is true for a word with no parameter or a nonzero one, so \b and \b1 set bold and \b0
  // clears it.
  void Word(const Token& t) {
    Group& g = Top();
    const int p = t.param;
    const bool on = !t.hasParam || p != 0;

    // Everything inside a skipped group is passed over, destination words included.
    if (g.dest == Dest::Skip) return;
    // Destinations: a group's first words say what its text is. The
    // document's own group is body text whatever it holds.
    if (groups_.size() > 1 && g.fresh && Destination(g, t)) {
      // One destination a group: a \pict inside a \fldrslt group is text
      // of the result, not a picture that takes the result's place.
      Top().fresh = false;
      return;
    }
    // An unknown \* word in a nested group makes the group skipped. A field's own group is spared:
    // CloseGroup makes the Field item only while its dest is Field, so Skip there would lose the
    // field.
    if (t.starred && groups_.size() > 1 && g.dest != Dest::Field) {
      g.dest = Dest::Skip;  // an unknown destination that readers may ignore
      return;
    }
    BodyWord(t, on);
  }

  // True when w names a destination and the group now reads it. Each
  // destination is known only where it may stand: a field or an object
  // inside a picture's data is part of that data, not of the document.
  bool Destination(Group& g, const Token& t) {
    const std::string& w = t.word;
    const bool body = g.dest == Dest::Body;
    // Skipped groups are checked first for every destination, so a \*\fldtype or \objdata group
    // inside a field or object is passed over.
    if (kSkippedGroups.count(w)) {
      g.dest = Dest::Skip;
    } else if (w == "shppict") {
      // its \pict is read; \nonshppict is skipped
    } else if (!body && w == "fldinst" && g.dest == Dest::Field) {
      // The instruction's text then goes to the shared Field's instruction.
      g.dest = Dest::FieldInst;
    } else if (!body && w == "fldrslt" && g.dest == Dest::Field) {
      // The result is body text aimed at the Field's result, so its runs, tabs and breaks become
      // the field's items, and \par there becomes a line break.
      g.dest = Dest::Body;
      g.target = &g.field->field->result;
    } else if (!body && (w == "result" || w == "shprslt") && g.dest == Dest::Opaque) {
      g.dest = Dest::Body;
      g.target = &g.opaque->result;
    } else if (!body) {
      // Outside body text, the only other destinations known are those of the tables and of the
      // old numbering.
      return NestedDestination(g, w);
    } else if (w == "fonttbl") {
      Become(Dest::FontTable);
    } else if (w == "colortbl") {
      Become(Dest::ColorTable);
    } else if (w == "bkmkstart" || w == "bkmkend") {
      Become(w == "bkmkstart" ? Dest::BookmarkStart : Dest::BookmarkEnd);
    } else if (w == "field") {
      Become(Dest::Field);
      // The build is made on the claiming group, so inner groups copy the pointer and share it.
      g.field = std::make_shared<FieldBuild>();
    } else if (w == "fldinst" || w == "fldrslt") {
      // fldinst or fldrslt outside a field carries nothing to keep.
      g.dest = Dest::Skip;  // outside a field
    } else if (w == "pict") {
      Become(Dest::Picture);
      g.pict = std::make_shared<PictBuild>();
    } else if (w == "object" || w == "shp") {
      Become(Dest::Opaque);
      g.opaque = std::make_shared<OpaqueBuild>();
      // The result is read as if the object stood alone, so that the same
      // bytes give the same text wherever the writer puts them.
      g.chr = CharFormat{};
      g.fontNumber = -1;
    } else if (w == "listtable") {
      Become(Dest::ListTable);
    } else if (w == "listoverridetable") {
      Become(Dest::ListOverrideTable);
    } else if (w == "pn") {
      Become(Dest::Pn);
      g.pn = std::make_shared<PnBuild>();
    } else {
      // Not a destination: the word is read as an ordinary word of the group.
      return false;
    }
    return true;
  }

  // Destinations inside the tables and the old list numbering.
  bool NestedDestination(Group& g, const std::string& w) {
    if (w == "list" && g.dest == Dest::ListTable) {
      Become(Dest::ListDef);
      g.list = std::make_shared<ListBuild>();
    } else if (w == "listlevel" && g.dest == Dest::ListDef) {
      Become(Dest::ListLevelDef);
      g.level = std::make_shared<LevelBuild>();
    } else if (w == "leveltext" && g.dest == Dest::ListLevelDef) {
      g.dest = Dest::LevelText;
    } else if (w == "listoverride" && g.dest == Dest::ListOverrideTable) {
      Become(Dest::ListOverride);
      // The current override's \ls and list index live in reader fields, reset here and stored
      // when the group closes.
      overrideLs_ = 0;
      overrideList_ = -1;
    } else if ((w == "pntxtb" || w == "pntxta") && g.dest == Dest::Pn) {
      g.dest = Dest::PnText;
      // pnText points into the shared PnBuild, so this inner group's text reaches the enclosing
      // \pn group.
      g.pnText = w == "pntxtb" ? &g.pn->before : &g.pn->after;
    } else {
      return false;
    }
    return true;
  }

  // Words in table, picture and list destinations go to their own helpers. Only body groups reach
  // the format, paragraph and table words below.
  void BodyWord(const Token& t, bool on) {
    Group& g = Top();
    const std::string& w = t.word;
    const int p = t.param;
    switch (g.dest) {
      case Dest::FontTable:
        FontWord(w, t.hasParam, p);
        return;
      case Dest::ColorTable:
        if (w == "red") color_.red = static_cast<std::uint8_t>(p);
        if (w == "green") color_.green = static_cast<std::uint8_t>(p);
        if (w == "blue") color_.blue = static_cast<std::uint8_t>(p);
        // A colour entry that sets no component stays automatic (nullopt) when its ';' comes.
        if (w == "red" || w == "green" || w == "blue") colorSet_ = true;
        return;
      case Dest::Picture:
        PictWord(*g.pict, w, p);
        return;
      case Dest::ListDef:
        if (w == "listid") g.list->id = p;
        return;
      case Dest::ListLevelDef:
        LevelWord(*g.level, w, p);
        return;
      case Dest::ListOverride:
        if (w == "listid") {
          // The list must already be in listIds_, so the list table has to precede the override
          // table.
          const auto it = listIds_.find(p);
          overrideList_ = it == listIds_.end() ? -1 : it->second;
        }
        if (w == "ls") overrideLs_ = p;
        return;
      case Dest::Pn:
        PnWord(*g.pn, w, p);
        return;
      case Dest::Body:
        break;
      default:
        return;
    }

    // \deff sets the default font number, which FontIndex uses for runs whose group set no \f.
    if (w == "deff" && t.hasParam) {
      deff_ = p;
      return;
    }
    // Character words are tried first, then paragraph words, then table words; the first that
    // knows the word ends the search.
    if (CharWord(g, w, t.hasParam, p, on)) return;
    if (ParaWord(g, w, t.hasParam, p)) return;
    if (TableWord(g, w, p)) return;

    if (w == "par") return EndParagraph();
    if (w == "sect") {
      // Only a pending paragraph is ended, so \par\sect gives no empty paragraph.
      if (!Current().empty()) EndParagraph();
      return;
    }
    if (w == "tab") return AddMark(InlineKind::Tab);
    if (w == "line") return AddMark(InlineKind::LineBreak);
    if (w == "page") return AddMark(InlineKind::PageBreak);
    // Nested tables are flattened into the enclosing cell's paragraph: a nested cell ends like a
    // tab and a nested row like a line break.
    if (w == "nestcell") return AddMark(InlineKind::Tab);
    if (w == "nestrow") return AddMark(InlineKind::LineBreak);
    if (w == "cell") return EndCell();
    if (w == "row") return EndRow();
    // Other words naming a special character become UTF-8 text in the current format; unknown
    // words are ignored.
    if (const char32_t c = SpecialCharacter(w)) {
      std::string s;
      AppendUtf8(s, c);
      Text(s);
    }
  }

  // Fonts are kept as RTF numbers and mapped to indices only when text arrives, in Resolved.
  bool CharWord(Group& g, const std::string& w, bool hasParam, int p, bool on) {
    CharFormat& c = g.chr;
    if (w == "plain") {
      c = CharFormat{};
      g.fontNumber = -1;
      // \plain also puts the tokenizer back on the default font's code page, as \f switches it to
      // the new font's.
      tokenizer_.SetCodePage(FontCodePage(-1));
    } else if (w == "f" && hasParam) {
      g.fontNumber = p;
      tokenizer_.SetCodePage(FontCodePage(p));
    } else if (w == "fs" && hasParam) {
      // A zero or negative size falls back to 12 pt.
      c.size = p > 0 ? p : kDefaultFontSize;
    } else if (w == "b") {
      c.bold = on;
    } else if (w == "i") {
      c.italic = on;
    } else if (w == "ul") {
      c.underline = on ? Underline::Single : Underline::None;
    } else if (w == "ulnone") {
      c.underline = Underline::None;
    } else if (w == "uld") {
      c.underline = on ? Underline::Dotted : Underline::None;
    } else if (w == "uldash" || w == "uldashd" || w == "uldashdd" || w == "ulldash") {
      c.underline = on ? Underline::Dashed : Underline::None;
    } else if (w == "uldb") {
      c.underline = on ? Underline::Double : Underline::None;
    } else if (w == "ulw") {
      c.underline = on ? Underline::Words : Underline::None;
    } else if (w == "ulth" || w == "ulthd" || w == "ulthdash") {
      c.underline = on ? Underline::Thick : Underline::None;
    } else if (w == "ulwave" || w == "ulhwave" || w == "ululdbwave") {
      c.underline = on ? Underline::Wave : Underline::None;
    } else if (w == "strike" || w == "striked") {
      c.strike = on;
    } else if (w == "super") {
      c.vertical = on ? VerticalAlign::Superscript : VerticalAlign::Normal;
    } else if (w == "sub") {
      c.vertical = on ? VerticalAlign::Subscript : VerticalAlign::Normal;
    } else if (w == "nosupersub") {
      c.vertical = VerticalAlign::Normal;
    } else if (w == "caps") {
      c.caps = on;
    } else if (w == "scaps") {
      c.smallCaps = on;
    } else if (w == "v") {
      c.hidden = on;
    } else if (w == "protect") {
      c.protect = on;
    } else if (w == "cf") {
      // An index outside the colour table gives automatic colour.
      c.color = ColorAt(p);
    } else if (w == "cb" || w == "highlight") {
      // \cb0 and \highlight0 mean no background rather than colour 0.
      c.background = p == 0 ? std::nullopt : ColorAt(p);
    } else {
      return false;
    }
    return true;
  }

  bool ParaWord(Group& g, const std::string& w, bool hasParam, int p) {
    ParaFormat& f = g.para;
    // \pard resets the format, leaves the table and drops a half-built tab stop.
    if (w == "pard") {
      f = ParaFormat{};
      g.inTable = false;
      tab_ = TabStop{};
    } else if (w == "ql") {
      f.align = Align::Left;
    } else if (w == "qc") {
      f.align = Align::Center;
    } else if (w == "qr") {
      f.align = Align::Right;
    } else if (w == "qj" || w == "qd") {
      f.align = Align::Justify;
    } else if (w == "li" || w == "lin") {
      f.leftIndent = p;
    } else if (w == "ri" || w == "rin") {
      f.rightIndent = p;
    } else if (w == "fi") {
      f.firstIndent = p;
    } else if (w == "sb") {
      f.spaceBefore = p;
    } else if (w == "sa") {
      f.spaceAfter = p;
    } else if (w == "sl") {
      f.lineSpacing = p;
    } else if (w == "slmult") {
      f.lineMultiple = p != 0;
    } else if (w == "tqr" || w == "tqc" || w == "tqdec") {
      // Kind and leader words come before their \tx or \tb and wait in tab_. Example:
      // \tqr\tldot\tx720 gives a right tab at 720 with a dot leader.
      tab_.kind = w == "tqr" ? TabKind::Right : w == "tqc" ? TabKind::Center : TabKind::Decimal;
    } else if (w == "tldot" || w == "tlhyph" || w == "tlul" || w == "tlth" || w == "tleq") {
      tab_.leader = w == "tldot"    ? TabLeader::Dots
                    : w == "tlhyph" ? TabLeader::Hyphens
                    : w == "tlul"   ? TabLeader::Underline
                    : w == "tlth"   ? TabLeader::Thick
                                    : TabLeader::Equals;
    } else if (w == "tx" || w == "tb") {
      if (w == "tb") tab_.kind = TabKind::Bar;
      tab_.position = p;
      // At most 64 tab stops are kept per paragraph; tab_ is reset either way.
      if (f.tabs.size() < 64) f.tabs.push_back(tab_);
      tab_ = TabStop{};
    } else if (w == "outlinelevel") {
      // A level outside 0-8 makes body text.
      f.outlineLevel = p >= 0 && p <= 8 ? p : -1;
    } else if (w == "cbpat") {
      f.shading = ColorAt(p);
    } else if (w == "pagebb") {
      f.pageBreakBefore = !hasParam || p != 0;
    } else if (w == "keep") {
      f.keepTogether = !hasParam || p != 0;
    } else if (w == "keepn") {
      f.keepWithNext = !hasParam || p != 0;
    } else if (w == "ls") {
      // \ls is an override number. An override not read before gives no list (-1), which keeps
      // invariant 4.
      const auto it = overrides_.find(p);
      f.list = it == overrides_.end() ? -1 : it->second;
    } else if (w == "ilvl") {
      // A level outside 0-8 falls back to 0.
      f.listLevel = p >= 0 && p <= 8 ? p : 0;
    } else if (w == "intbl") {
      g.inTable = true;
    } else {
      return false;
    }
    return true;
  }

  // Row-definition words build rowDefs_ for the next \row. border_ chooses which cell side the
  // following \brdr words set.
  bool TableWord(Group& g, const std::string& w, int p) {
    if (w == "trowd") {
      // \trowd starts a new row definition; the cell contents gathered so far are left alone.
      rowDefs_.clear();
      cellDef_ = Cell{};
      rowLeft_ = 0;
      rowGap_ = 0;
      border_ = nullptr;
    } else if (w == "trgaph") {
      rowGap_ = p;
    } else if (w == "trleft") {
      rowLeft_ = p;
    } else if (w == "clbrdrt") {
      border_ = &cellDef_.top;
    } else if (w == "clbrdrl") {
      border_ = &cellDef_.left;
    } else if (w == "clbrdrb") {
      border_ = &cellDef_.bottom;
    } else if (w == "clbrdrr") {
      border_ = &cellDef_.right;
    } else if (w == "brdrt" || w == "brdrl" || w == "brdrb" || w == "brdrr" || w == "box" || w == "brdrbtw" ||
               w == "brdrbar" || w.rfind("trbrdr", 0) == 0) {
      // Paragraph and row border words point border_ at nothing, so the style, width and colour
      // words after them are ignored.
      border_ = nullptr;  // paragraph and row borders are not kept
    } else if (w.rfind("brdr", 0) == 0) {
      // A \brdr word with no cell side chosen is claimed and dropped.
      if (!border_) return true;
      if (w == "brdrw") {
        border_->width = p;
      } else if (w == "brdrcf") {
        border_->color = ColorAt(p);
      } else if (w == "brdrnone" || w == "brdrnil") {
        border_->style = BorderStyle::None;
      } else if (w == "brdrdb") {
        border_->style = BorderStyle::Double;
      } else if (w == "brdrdot") {
        border_->style = BorderStyle::Dotted;
      } else if (w == "brdrdash" || w == "brdrdashsm" || w == "brdrdashd" || w == "brdrdashdd") {
        border_->style = BorderStyle::Dashed;
      } else if (w == "brdrth") {
        border_->style = BorderStyle::Thick;
      } else if (w == "brdrs" || w == "brdrsh" || w == "brdrhair" || w == "brdrtriple" || w == "brdrwavy" ||
                 w == "brdremboss" || w == "brdrengrave" || w == "brdrinset" || w == "brdroutset" ||
                 w == "brdrframe") {
        // The rarer styles are all kept as a single line.
        border_->style = BorderStyle::Single;
      }
    } else if (w == "clmgf") {
      cellDef_.horizontalMerge = Merge::First;
    } else if (w == "clmrg") {
      cellDef_.horizontalMerge = Merge::Continue;
    } else if (w == "clvmgf") {
      cellDef_.verticalMerge = Merge::First;
    } else if (w == "clvmrg") {
      cellDef_.verticalMerge = Merge::Continue;
    } else if (w == "clcbpat") {
      cellDef_.shading = ColorAt(p);
    } else if (w == "cellx") {
      // \cellx closes one cell definition with the merge, border and shading words before it. At
      // most 1024 are kept per row. border_ is cleared because it pointed into the cellDef_ just
      // replaced.
      cellDef_.rightEdge = p;
      if (rowDefs_.size() < 1024) rowDefs_.push_back(std::move(cellDef_));
      cellDef_ = Cell{};
      border_ = nullptr;
    } else {
      return false;
    }
    (void)g;
    return true;
  }

  // Only \~ (no-break space), \_ (non-breaking hyphen) and an escaped tab carry text.
  void Symbol(const std::string& s) {
    Group& g = Top();
    if (g.dest != Dest::Body) return;
    // The * of \* carries no text; Word sees it as the starred flag of the next word.
    if (s == "*") return;
    std::string text;
    if (s == "~") AppendUtf8(text, 0x00A0);
    else if (s == "_") AppendUtf8(text, 0x2011);
    else if (s == "\t") return AddMark(InlineKind::Tab);
    else return;  // \- (optional hyphen), \: (index subentry) and others carry no text
    Text(text);
  }

  // Sends text to whatever the destination collects: body runs, font names, colour separators,
  // bookmark names, the field instruction, picture hex, level text or numbering text. Text in
  // other destinations is dropped.
  void Text(const std::string& text) {
    Group& g = Top();
    switch (g.dest) {
      case Dest::Body:
        AddText(text);
        return;
      case Dest::FontTable:
        for (const char c : text) {
          // A ';' ends the font entry; control characters in names are left out.
          if (c == ';') {
            EndFontEntry();
          } else if (static_cast<unsigned char>(c) >= 0x20) {
            font_.name.push_back(c);
          }
        }
        return;
      case Dest::ColorTable:
        for (const char c : text) {
          if (c == ';') {
            // Only each entry's ';' matters here, since the components came as words.
            colors_.push_back(colorSet_ ? std::optional<Rgb>(color_) : std::nullopt);
            color_ = Rgb{};
            colorSet_ = false;
          }
        }
        return;
      case Dest::BookmarkStart:
      case Dest::BookmarkEnd:
        AppendVisible(g.name, text);
        return;
      case Dest::FieldInst:
        AppendVisible(g.field->field->instruction, text);
        return;
      case Dest::Picture:
        PictText(*g.pict, text);
        return;
      case Dest::LevelText:
        if (g.level) {
          g.level->levelText += text;
          g.level->haveText = true;
        }
        return;
      case Dest::PnText:
        if (g.pnText) *g.pnText += text;
        return;
      default:
        return;
    }
  }

  // Items go to the group's target: the current paragraph, or a field's or
  // object's result.
  std::vector<Inline>& Target() {
    Group& g = Top();
    return g.target ? *g.target : paragraph_.items;
  }
  // Always the paragraph, even inside a result; \sect tests it.
  std::vector<Inline>& Current() { return paragraph_.items; }

  void Add(Inline item) {
    // Items of a group whose destination is not body text (a bookmark in a
    // font table, say) belong to the nearest body.
    Target().push_back(std::move(item));
  }

  void AddMark(InlineKind kind) {
    Inline item;
    item.kind = kind;
    Add(std::move(item));
  }

  // Splits the text at tabs into runs and Tab items, dropping control characters (invariant 2).
  // The format is resolved once for the whole text.
  void AddText(const std::string& text) {
    const CharFormat format = Resolved(Top());
    std::string run;
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (c == '\t') {
        AppendRun(format, run);
        run.clear();
        AddMark(InlineKind::Tab);
      } else if (b >= 0x20 || b >= 0x80) {
        run.push_back(c);
      }
    }
    AppendRun(format, run);
  }

  // Empty runs are skipped, and a run joins the previous item when that is a run of the same
  // format, which keeps invariant 1. Example: "ab" then "cd" in one format give one run "abcd",
  // while a bold "cd" starts a second run.
  void AppendRun(const CharFormat& format, const std::string& run) {
    if (run.empty()) return;
    std::vector<Inline>& items = Target();
    if (!items.empty() && items.back().kind == InlineKind::Text && items.back().format == format) {
      items.back().text += run;
      return;
    }
    Inline item;
    item.kind = InlineKind::Text;
    item.format = format;
    item.text = run;
    items.push_back(std::move(item));
  }

  // The group's format with its RTF font number mapped to an index in doc_.fonts.
  CharFormat Resolved(const Group& g) const {
    CharFormat c = g.chr;
    c.font = FontIndex(g.fontNumber);
    return c;
  }

  // A negative number means the \deff font. An unknown number maps to index 0, the default font
  // once OrderFonts has run, or to -1 when there are no fonts, which keeps invariant 3.
  int FontIndex(int number) const {
    const auto it = fontIndex_.find(number < 0 ? deff_ : number);
    if (it != fontIndex_.end()) return it->second;
    return doc_.fonts.empty() ? -1 : 0;
  }

  int FontCodePage(int number) const {
    const int index = FontIndex(number);
    // 0 when there is no font to take a charset from.
    if (index < 0) return 0;
    return CodePageOfCharset(doc_.fonts[static_cast<std::size_t>(index)].charset);
  }

  std::optional<Rgb> ColorAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) return std::nullopt;
    return colors_[static_cast<std::size_t>(index)];
  }

  // Font table.
  void FontWord(const std::string& w, bool hasParam, int p) {
    // A \f word starts an entry and ends a previous one that had no ';'. \fcharset also switches
    // the tokenizer's code page for the name that follows.
    if (w == "f" && hasParam) {
      if (fontNumber_ != kNoFont) EndFontEntry();
      fontNumber_ = p;
    } else if (w == "fcharset") {
      font_.charset = p;
      tokenizer_.SetCodePage(CodePageOfCharset(p));
    } else if (w == "fnil" || w == "froman" || w == "fswiss" || w == "fmodern" || w == "fscript" ||
               w == "fdecor" || w == "ftech" || w == "fbidi") {
      // The family is kept without its leading f, so \froman gives roman.
      font_.family = w.substr(1);
    }
  }

  void EndFontEntry() {
    // An entry is stored only if its RTF number is new, so the first definition wins. Names are
    // trimmed of blanks, and the scratch entry is reset in every case.
    if (fontNumber_ != kNoFont && fontIndex_.find(fontNumber_) == fontIndex_.end()) {
      while (!font_.name.empty() && font_.name.back() == ' ') font_.name.pop_back();
      while (!font_.name.empty() && font_.name.front() == ' ') font_.name.erase(0, 1);
      fontIndex_[fontNumber_] = static_cast<int>(doc_.fonts.size());
      fontNumbers_.push_back(fontNumber_);
      doc_.fonts.push_back(font_);
    }
    font_ = Font{};
    fontNumber_ = kNoFont;
  }

  // Puts the \deff font first, so that font 0 is the default font.
  void OrderFonts() {
    const auto it = fontIndex_.find(deff_);
    if (it == fontIndex_.end() || it->second == 0) return;
    // Example: numbers 0, 1 and 2 at indices 0, 1 and 2 with \deff2 become 2, 0, 1, and fontIndex_
    // is rebuilt as 2 to 0, 0 to 1 and 1 to 2.
    const std::size_t at = static_cast<std::size_t>(it->second);
    Font f = doc_.fonts[at];
    doc_.fonts.erase(doc_.fonts.begin() + static_cast<std::ptrdiff_t>(at));
    doc_.fonts.insert(doc_.fonts.begin(), f);
    const int number = fontNumbers_[at];
    fontNumbers_.erase(fontNumbers_.begin() + static_cast<std::ptrdiff_t>(at));
    fontNumbers_.insert(fontNumbers_.begin(), number);
    for (std::size_t i = 0; i < fontNumbers_.size(); ++i) fontIndex_[fontNumbers_[i]] = static_cast<int>(i);
  }

  // Pictures.
  void PictWord(PictBuild& pict, const std::string& w, int p) {
    // Only PNG and JPEG become pictures. A word naming another format clears kind, so the group is
    // kept as raw RTF.
    if (w == "pngblip") pict.kind = PictureKind::Png;
    else if (w == "jpegblip") pict.kind = PictureKind::Jpeg;
    else if (w == "picw") pict.picture.width = p;
    else if (w == "pich") pict.picture.height = p;
    else if (w == "picwgoal") pict.picture.goalWidth = p;
    else if (w == "pichgoal") pict.picture.goalHeight = p;
    else if (w == "emfblip" || w == "wmetafile" || w == "macpict" || w == "dibitmap" || w == "wbitmap" ||
             w == "pmmetafile")
      pict.kind.reset();
  }

  // Pairs hex digits into bytes across text tokens and skips everything else, such as line breaks;
  // "8 9" gives 0x89. A lone last digit is dropped, and after \bin data hex text is ignored.
  void PictText(PictBuild& pict, const std::string& text) {
    if (pict.binary) return;
    for (const char c : text) {
      int h = -1;
      if (c >= '0' && c <= '9') h = c - '0';
      else if (c >= 'a' && c <= 'f') h = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') h = c - 'A' + 10;
      if (h < 0) continue;
      if (pict.haveNibble) {
        pict.picture.data.push_back(static_cast<char>(pict.nibble * 16 + h));
        pict.haveNibble = false;
      } else {
        pict.nibble = h;
        pict.haveNibble = true;
      }
    }
  }

  // A picture with another format, or with no format word, becomes an Opaque item holding the
  // group's bytes. It runs after the pop, so the item goes to the enclosing group's target.
  void EndPicture(Group& g, std::uint64_t offset, bool synthetic) {
    if (groups_.empty()) return;
    Inline item;
    if (g.pict->kind) {
      item.kind = InlineKind::Picture;
      g.pict->picture.kind = *g.pict->kind;
      item.picture = std::make_shared<Picture>(std::move(g.pict->picture));
    } else {
      item.kind = InlineKind::Opaque;
      item.text = Raw(g.start, offset, synthetic);
    }
    Add(std::move(item));
  }

  // Lists.
  static void LevelWord(LevelBuild& level, const std::string& w, int p) {
    // 23 is a bullet, 255 is no number, and any number not listed here is read as decimal.
    if (w == "levelnfc" || w == "levelnfcn") {
      switch (p) {
        case 0: level.level.kind = ListKind::Decimal; break;
        case 1: level.level.kind = ListKind::UpperRoman; break;
        case 2: level.level.kind = ListKind::LowerRoman; break;
        case 3: level.level.kind = ListKind::UpperLetter; break;
        case 4: level.level.kind = ListKind::LowerLetter; break;
        case 23: level.level.kind = ListKind::Bullet; break;
        case 255: level.level.kind = ListKind::None; break;
        default: level.level.kind = ListKind::Decimal; break;
      }
    } else if (w == "levelstartat") {
      level.level.start = p;
    }
  }

  // The level text "\'LL" + template + ";": a bullet keeps its template;
  // a number keeps what follows its last placeholder (a character below
  // U+000A).
  static std::string LevelTextOf(const LevelBuild& level) {
    // Example: a level text of the length character 2, placeholder 0, "." and ";" loses the ";",
    // reads length 2, keeps the placeholder and the ".", and for a number returns ".".
    std::string s = level.levelText;
    if (!s.empty() && s.back() == ';') s.pop_back();
    if (s.empty()) return s;
    // The first character is the template's length.
    std::size_t first = 1;
    while (first < s.size() && (static_cast<unsigned char>(s[first]) & 0xC0) == 0x80) ++first;
    // A length that arrived as a multi-byte character is not read; up to 255 characters are kept
    // instead.
    const std::size_t length = first == 1 ? static_cast<unsigned char>(s[0]) : 255;
    s.erase(0, first);
    // The length counts characters; cut by characters of UTF-8.
    std::size_t bytes = 0;
    for (std::size_t chars = 0; bytes < s.size() && chars < length; ++chars) {
      ++bytes;
      while (bytes < s.size() && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    s.resize(bytes);
    // For numbers only the text after the last placeholder is kept, and a template with no
    // placeholder gives no text.
    if (level.level.kind != ListKind::Bullet && level.level.kind != ListKind::None) {
      std::size_t last = std::string::npos;
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) < 0x0A) last = i;
      }
      s = last == std::string::npos ? std::string() : s.substr(last + 1);
    }
    std::string clean;
    AppendVisible(clean, s);
    return clean;
  }

  // \pnlvlbody and \pnlvl mark a numbered paragraph, the kind words set the numbering style, and
  // \pnstart sets the first number.
  static void PnWord(PnBuild& pn, const std::string& w, int p) {
    if (w == "pnlvlblt") {
      pn.level.kind = ListKind::Bullet;
    } else if (w == "pnlvlcont") {
      pn.continuation = true;
    } else if (w == "pnlvlbody") {
      pn.numbered = true;
    } else if (w == "pnlvl") {
      pn.numbered = true;
      pn.depth = p >= 1 && p <= 9 ? p - 1 : 0;
    } else if (w == "pndec" || w == "pnord" || w == "pncard" || w == "pnordt") {
      pn.level.kind = ListKind::Decimal;
    } else if (w == "pnucrm") {
      pn.level.kind = ListKind::UpperRoman;
    } else if (w == "pnlcrm") {
      pn.level.kind = ListKind::LowerRoman;
    } else if (w == "pnucltr") {
      pn.level.kind = ListKind::UpperLetter;
    } else if (w == "pnlcltr") {
      pn.level.kind = ListKind::LowerLetter;
    } else if (w == "pnstart") {
      pn.level.start = p;
    }
  }

  // The old paragraph numbering: the paragraph joins a one-level list of
  // that kind, made the first time it is seen.
  void EndPn(PnBuild& pn) {
    // A continuation paragraph, or a \pn with no group around it, joins no list.
    if (groups_.empty() || pn.continuation) return;
    ListLevel level = pn.level;
    // A numbered level left at the default bullet kind is numbered in decimal.
    if (pn.numbered && level.kind == ListKind::Bullet) level.kind = ListKind::Decimal;
    level.text = level.kind == ListKind::Bullet ? pn.before : pn.after;
    std::string clean;
    AppendVisible(clean, level.text);
    level.text = clean;
    List list;
    list.levels.push_back(level);
    int index = -1;
    // Equal one-level lists are shared, so the same numbering in several paragraphs maps to one
    // list; the search keeps the last equal list.
    for (std::size_t i = 0; i < doc_.lists.size(); ++i) {
      if (doc_.lists[i] == list) index = static_cast<int>(i);
    }
    if (index < 0) {
      index = static_cast<int>(doc_.lists.size());
      doc_.lists.push_back(list);
    }
    // Top() is now the enclosing group, so the paragraph being written gets the list.
    Top().para.list = index;
    Top().para.listLevel = 0;
  }

  // Paragraphs and tables.
  void EndParagraph() {
    // In a field or object result, a paragraph end is a line break. Otherwise the paragraph takes
    // the group's format and goes to the current cell under \intbl, or becomes a block. A body
    // paragraph ends any open table, so the next row starts a new table.
    Group& g = Top();
    if (g.target) {
      AddMark(InlineKind::LineBreak);
      return;
    }
    paragraph_.format = g.para;
    if (g.inTable) {
      cellParagraphs_.push_back(std::move(paragraph_));
    } else {
      doc_.blocks.emplace_back(std::move(paragraph_));
      tableOpen_ = false;
    }
    paragraph_ = Paragraph{};
  }

  void EndCell() {
    // In a result, \cell is a tab. Otherwise the pending paragraph, even an empty one, closes the
    // cell together with the paragraphs gathered for it.
    if (!groups_.empty() && Top().target) {
      AddMark(InlineKind::Tab);
      return;
    }
    if (!groups_.empty()) paragraph_.format = Top().para;
    cellParagraphs_.push_back(std::move(paragraph_));
    paragraph_ = Paragraph{};
    cells_.push_back(std::move(cellParagraphs_));
    cellParagraphs_.clear();
  }

  void EndRow() {
    if (!groups_.empty() && Top().target) {
      AddMark(InlineKind::LineBreak);
      return;
    }
    // Content after the last \cell is closed as a cell of its own.
    if (!paragraph_.items.empty() || !cellParagraphs_.empty()) EndCell();
    if (cells_.empty() && rowDefs_.empty()) return;
    Row row;
    row.leftEdge = rowLeft_;
    row.gap = rowGap_;
    // Cells pair with definitions by position. Example: \trleft0, one \cellx2000 and three cells
    // give right edges 2000, 3440 and 4880, each extra cell one inch past the previous edge. A
    // definition without content gets one empty paragraph.
    const std::size_t n = std::max(cells_.size(), rowDefs_.size());
    int edge = rowLeft_;
    for (std::size_t i = 0; i < n; ++i) {
      Cell cell = i < rowDefs_.size() ? rowDefs_[i] : Cell{};
      if (i >= rowDefs_.size()) cell.rightEdge = edge + 1440;
      edge = cell.rightEdge;
      if (i < cells_.size()) cell.paragraphs = std::move(cells_[i]);
      if (cell.paragraphs.empty()) cell.paragraphs.emplace_back();
      row.cells.push_back(std::move(cell));
    }
    cells_.clear();
    // A row joins the last table only if no body paragraph came since the previous row.
    if (!tableOpen_ || doc_.blocks.empty() || !std::holds_alternative<Table>(doc_.blocks.back())) {
      doc_.blocks.emplace_back(Table{});
    }
    std::get<Table>(doc_.blocks.back()).rows.push_back(std::move(row));
    tableOpen_ = true;
  }

  // A last paragraph without \par takes the format in force where the
  // document ends.
  void KeepLastParagraphFormat() {
    paragraph_.format = Top().para;
    // lastInTable_ lets EndDocument put the last paragraph into a cell.
    lastInTable_ = Top().inTable;
  }

  void EndDocument() {
    // Flushes what the input left pending: the last paragraph into its cell, pending cells into a
    // row, or else a non-empty last paragraph as a block. An empty last paragraph adds nothing.
    if (lastInTable_ && !paragraph_.items.empty()) {
      cellParagraphs_.push_back(std::move(paragraph_));
      paragraph_ = Paragraph{};
    }
    if (!cells_.empty() || !cellParagraphs_.empty()) {
      EndRow();
    }
    if (!paragraph_.items.empty()) {
      doc_.blocks.emplace_back(std::move(paragraph_));
      paragraph_ = Paragraph{};
    }
  }

  // Marks that no font entry is in progress in the font table.
  static constexpr int kNoFont = -2147483647;

  std::string_view input_;
  RtfTokenizer tokenizer_;
  Document doc_;
  std::vector<Group> groups_;
  bool ended_ = false;
  Paragraph paragraph_;

  int deff_ = 0;
  std::map<int, int> fontIndex_;  // RTF font number to index in doc_.fonts
  std::vector<int> fontNumbers_;  // and back
  Font font_;
  int fontNumber_ = kNoFont;

  // The colour table in order from index 0, with nullopt for an automatic entry; color_ and
  // colorSet_ hold the entry being read.
  std::vector<std::optional<Rgb>> colors_;
  Rgb color_;
  bool colorSet_ = false;

  std::map<int, int> listIds_;    // \listid to index in doc_.lists
  std::map<int, int> overrides_;  // \ls to index in doc_.lists
  int overrideLs_ = 0;
  int overrideList_ = -1;

  // The tab stop being built until its \tx or \tb arrives.
  TabStop tab_;
  std::vector<Cell> rowDefs_;
  Cell cellDef_;
  // Points into cellDef_ or is null.
  Border* border_ = nullptr;
  int rowLeft_ = 0;
  int rowGap_ = 0;
  // The current row's finished cells, each as its paragraphs; cellParagraphs_ holds those of the
  // cell being filled.
  std::vector<std::vector<Paragraph>> cells_;
  std::vector<Paragraph> cellParagraphs_;
  // True from a row until the next body paragraph.
  bool tableOpen_ = false;
  bool lastInTable_ = false;
};

}  // namespace

// The same header test as Run, without throwing, so a caller can choose between RTF and plain
// text.
bool LooksLikeRtf(std::string_view bytes) {
  std::size_t begin = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") begin = 3;
  while (begin < bytes.size() && IsBlank(bytes[begin])) ++begin;
  return bytes.substr(begin, 5) == "{\\rtf";
}

// A new Reader for each call, so no state carries over between documents.
Document RtfReader::Read(std::string_view rtf) { return Reader(rtf).Run(); }

}  // namespace lumora::rtf
