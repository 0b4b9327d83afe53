/*
 * Scans raw RTF with the tokenizer and never builds a document model. TextSpans keeps a stack with
 * one visibility state per open group and records the byte ranges of literal text that is both
 * visible and not hidden. EnsureColorTable scans only the header: it finds the closing brace of
 * the first colour table and counts its entries, or else finds a place for a new table, and then
 * splices entries into a copy of the input. SearchMarkColors supplies the entries that the search
 * marks need.
 */
#include "platform/richtext/text_spans.h"

#include <set>

#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_tokenizer.h"

namespace lumora::rtf {

namespace {

// Groups whose text is not shown.
const std::set<std::string_view> kInvisible = {
    "fonttbl", "colortbl", "stylesheet", "info", "listtable", "listoverridetable", "pict", "object", "shp",
    "fldinst", "bkmkstart", "bkmkend", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
    "footerf", "footnote", "annotation", "pntext", "listtext", "xe", "tc", "nonshppict", "pn", "leveltext",
    "listname", "shpinst", "objdata", "revtbl", "rsidtbl", "generator", "latentstyles", "xmlnstbl", "template"};

// State of one open group, copied by each child group when it opens. Only the outermost group
// starts out visible.
struct SpanGroup {
  bool visible = false;
  bool hidden = false;
};

}  // namespace

std::vector<TextSpan> TextSpans(std::string_view raw) {
  std::vector<TextSpan> spans;
  std::vector<SpanGroup> groups;
  RtfTokenizer tokenizer([&](const Token& t) {
    switch (t.kind) {
      case TokenKind::GroupStart: {
        // Because each child starts as a copy of its parent, "\v" or a destination word affects
        // only its own group and the groups nested in it.
        SpanGroup g = groups.empty() ? SpanGroup{true, false} : groups.back();
        groups.push_back(g);
        return true;
      }
      case TokenKind::GroupEnd:
        groups.pop_back();
        // Stopping the tokenizer when the outermost group closes means bytes after the document
        // are never read, even malformed ones.
        return !groups.empty();  // the document ends with its group
      case TokenKind::ControlWord: {
        // Control words before the first group have no group to change.
        if (groups.empty()) return true;
        SpanGroup& g = groups.back();
        // Only nested groups can become invisible, otherwise a star in the document group would
        // hide the whole body. In "{\*\bkmkstart a}", the "a" yields no span.
        if (groups.size() > 1 && (t.starred || kInvisible.count(t.word))) g.visible = false;
        // This comes after the check above, so a result reopens visible text inside an invisible
        // parent. In "{\object ... {\result x}}", the result group copies the object's invisible
        // state and then sets it back to visible.
        if (t.word == "fldrslt" || t.word == "result" || t.word == "shprslt") g.visible = true;
        // "\v" and "\v1" hide text, "\v0" shows it, and "\plain" always clears hidden.
        if (t.word == "v") g.hidden = !t.hasParam || t.param != 0;
        if (t.word == "plain") g.hidden = false;
        return true;
      }
      case TokenKind::Text:
        // Literal-span mode (set below) sends escapes as non-literal text, so a span never covers
        // an escape.
        if (t.literal && !groups.empty() && groups.back().visible && !groups.back().hidden) {
          const std::size_t begin = static_cast<std::size_t>(t.offset);
          const std::size_t end = static_cast<std::size_t>(t.offset + t.length);
          // Literal tokens that touch, with no byte between them, join one span. An escape, brace
          // or control word between them leaves a gap, and a new span begins.
          if (!spans.empty() && spans.back().end == begin) spans.back().end = end;
          else spans.push_back({begin, end});
        }
        return true;
      default:
        return true;
    }
  });
  // The mode has to be set before Feed so that the first token already uses it.
  tokenizer.SetLiteralSpans(true);
  tokenizer.Feed(raw);
  tokenizer.Finish();
  return spans;
}

const std::vector<std::pair<int, Rgb>>& SearchMarkColors() {
  // The table is built on first call and lives for the whole program, so the returned reference
  // stays valid. It is ordered by word, not by index.
  static const std::vector<std::pair<int, Rgb>> kColors = {{4, {255, 255, 0}},
                                                           {9, {0, 255, 255}},
                                                           {5, {255, 0, 255}},
                                                           {8, {0, 255, 0}},
                                                           {13, {192, 192, 192}}};
  return kColors;
}

std::string EnsureColorTable(std::string_view raw, const std::vector<std::pair<int, Rgb>>& wanted) {
  if (!LooksLikeRtf(raw) || wanted.empty()) return std::string(raw);
  // Where the colour table is and how many entries it has; else where a
  // new one goes: after the font table, or after the "\rtfN" word.
  std::size_t tableEnd = std::string_view::npos;
  // depth 1 is the document group, and depth 2 holds its direct children, where the tables are.
  std::size_t insertAt = std::string_view::npos;
  int entries = 0;
  int depth = 0;
  int tableDepth = -1;
  int fontDepth = -1;
  RtfTokenizer tokenizer([&](const Token& t) {
    switch (t.kind) {
      case TokenKind::GroupStart:
        ++depth;
        return true;
      case TokenKind::GroupEnd:
        // The new entries go just before the colour table's own "}". Nothing after it is needed,
        // so the scan stops there.
        if (depth == tableDepth) {
          tableEnd = static_cast<std::size_t>(t.offset);
          return false;
        }
        if (depth == fontDepth) {
          // insertAt lands on the byte after the font table's "}", for example 121 when that brace
          // is at 120. Because this assignment ignores any earlier value, the font table takes the
          // place of the earlier position after "\rtfN".
          insertAt = static_cast<std::size_t>(t.offset) + 1;
          fontDepth = -1;
        }
        --depth;
        return depth > 0;
      case TokenKind::ControlWord:
        // rfind at position 0 tests for a word that starts with "rtf". This is only the fallback
        // position, taken when nothing has set insertAt yet.
        if (depth == 1 && t.word.rfind("rtf", 0) == 0 && insertAt == std::string_view::npos) {
          insertAt = static_cast<std::size_t>(t.offset + t.length);
        }
        // Only the first colour table at depth 2 is counted.
        if (depth == 2 && t.word == "colortbl" && tableDepth < 0) tableDepth = depth;
        if (depth == 2 && t.word == "fonttbl") fontDepth = depth;
        // The body has begun: a table after this point does not count.
        if (depth == 1 && (t.word == "pard" || t.word == "par" || t.word == "sectd")) return false;
        return true;
      case TokenKind::Text:
        if (depth == tableDepth) {
          // Entries are counted by their ";". "{\colortbl;\red255\green0\blue0;}" gives 2, meaning
          // indexes 0 and 1 exist. Text in groups nested deeper than the table is not counted.
          for (const char c : t.text) entries += c == ';';
        }
        return depth != 1;  // body text: no table comes before it
      default:
        return true;
    }
  });
  tokenizer.Feed(raw);
  tokenizer.Finish();

  int highest = 0;
  for (const auto& [index, color] : wanted) highest = std::max(highest, index);
  // Each index is looked up in wanted. An index that is not wanted gets a bare ";", the automatic
  // colour.
  auto entryText = [&](int index) {
    for (const auto& [i, c] : wanted) {
      if (i == index) {
        return "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
               std::to_string(c.blue) + ";";
      }
    }
    return std::string(";");
  };
  std::string out(raw);
  if (tableEnd != std::string_view::npos) {
    // Entries 0 .. entries-1 exist.
    std::string add;
    // With 2 existing entries and highest 13, entries 2 to 13 are added. This adds nothing when
    // the table already reaches highest.
    for (int i = entries; i <= highest; ++i) add += entryText(i);
    out.insert(tableEnd, add);
    return out;
  }
  // Without a colour table, a font table or an "\rtfN" word, there is no place to insert, so the
  // input comes back unchanged.
  if (insertAt == std::string_view::npos) return out;
  std::string table = "{\\colortbl";
  // A new table starts at index 0, so entry 0 is ";" unless 0 is wanted.
  for (int i = 0; i <= highest; ++i) table += entryText(i);
  table += "}";
  out.insert(insertAt, table);
  return out;
}

}  // namespace lumora::rtf
