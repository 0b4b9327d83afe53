/*
 * Marks search words in previews by splicing a coloured mark around each found occurrence.
 * markHiWords works on HTML directly: it keeps a lower-cased copy the same length as the text and
 * checks the characters on both sides of each find. rtfMarkHiWords marks one word at a time
 * through MarkRtfWord, which re-tokenizes the current text so that only visible literal text is
 * searched and earlier marks are already counted in the offsets. Both build marks with MarkedWord,
 * the colour chosen by the word's place in the phrase modulo five.
 */
#include "app/references/hit_word_marks.h"

#include <algorithm>
#include <vector>

#include "app/citation/text_helpers.h"
#include "app/references/text_search_query.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_tokenizer.h"

namespace lumora::references {

namespace {

// Indexed by word place n % 5, so the sixth word gets the first colour again; kRtfOpenMarks keeps
// the same order.
constexpr std::string_view kHtmlColours[] = {"FFFF00", "00FFFF", "FF00FF", "00FF00", "C0C0C0"};
constexpr std::string_view kRtfOpenMarks[] = {"{\\cb4 ", "{\\cb9 ", "{\\cb5 ", "{\\cb8 ", "{\\cb13 "};

// Destinations whose text a reader does not show.
constexpr std::string_view kHiddenDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info",    "pict",     "object",  "header",  "headerl",
    "headerr", "headerf",  "footer",     "footerl", "footerr",  "footerf", "footnote", "annotation",
    "pntext",  "listtext", "xe",         "tc",      "nonshppict", "listtable", "listoverridetable", "revtbl",
    "fldinst", "bkmkstart", "bkmkend"};

bool IsMarkBoundary(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '.' || c == ';';
}

// Bytes of the UTF-8 sequence that starts at s[0] (1 for a stray byte).
std::size_t FirstCharBytes(std::string_view s) {
  if (s.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  // A lead byte of 0xF0 or more starts four bytes, 0xE0 three, 0xC0 two; a cut-off or malformed
  // sequence falls back to one byte. Example: C3 A9 gives 2.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  n = std::min(n, s.size());
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string MarkedWord(std::string_view word, std::string_view open, std::string_view breaker,
                       std::string_view close) {
  const std::size_t first = FirstCharBytes(word);
  std::string out(open);
  out.append(word.substr(0, first));
  out.append(breaker);
  out.append(word.substr(first));
  out.append(close);
  return out;
}

std::string HtmlOpenMark(int n) {
  const std::string colour(kHtmlColours[n % 5]);
  return "<FONT BGCOLOR=\"#" + colour + "\"><span style=\"background-color: #" + colour + "\">";
}

// The byte ranges [begin, end) of the literal body text of a document.
struct TSpan {
  std::size_t Begin;
  std::size_t End;
};

std::vector<TSpan> BodyTextSpans(std::string_view rtf) {
  std::vector<TSpan> spans;
  std::vector<bool> hidden;  // per open group
  rtf::RtfTokenizer tokenizer([&](const rtf::Token& token) {
    switch (token.kind) {
      case rtf::TokenKind::GroupStart:
        // A new group inherits hiding from its parent, so everything nested in a hidden
        // destination stays hidden; text outside any group (empty stack) is never recorded.
        hidden.push_back(!hidden.empty() && hidden.back());
        break;
      case rtf::TokenKind::GroupEnd:
        if (!hidden.empty()) hidden.pop_back();
        break;
      case rtf::TokenKind::ControlWord:
        if (!hidden.empty() &&
            (token.starred || std::find(std::begin(kHiddenDestinations), std::end(kHiddenDestinations),
                                        token.word) != std::end(kHiddenDestinations))) {
          hidden.back() = true;
        }
        break;
      case rtf::TokenKind::ControlSymbol:
        if (!hidden.empty() && token.word == "*") hidden.back() = true;
        break;
      case rtf::TokenKind::Text:
        if (token.literal && !hidden.empty() && !hidden.back()) {
          spans.push_back({static_cast<std::size_t>(token.offset), static_cast<std::size_t>(token.offset + token.length)});
        }
        break;
      case rtf::TokenKind::Binary:
        break;
    }
    return true;
  });
  tokenizer.SetLiteralSpans(true);
  // Any rtf::RtfError from tokenizing is not caught here and reaches rtfMarkHiWords.
  tokenizer.Feed(rtf);
  tokenizer.Finish();
  return spans;
}

// rtf with every occurrence of word in its body text marked.
std::string MarkRtfWord(const std::string& rtf, std::string_view word, int n) {
  const std::vector<TSpan> spans = BodyTextSpans(rtf);
  // Lower-casing must keep byte lengths so that offsets found in folded address the same bytes of
  // rtf; copied is the running end of what has been copied.
  const std::string folded = citation::LowerCase(rtf);
  const std::string foldedWord = citation::LowerCase(word);
  std::string out;
  std::size_t copied = 0;
  for (const TSpan& span : spans) {
    const std::string_view spanText = std::string_view(folded).substr(span.Begin, span.End - span.Begin);
    std::size_t from = 0;
    while (true) {
      // Occurrences are sought only inside one span, so a word split across two text tokens is
      // missed; foldedWord must not be empty, since from advances by its size.
      const std::size_t found = spanText.find(foldedWord, from);
      if (found == std::string_view::npos) break;
      const std::size_t at = span.Begin + found;
      out.append(rtf, copied, at - copied);
      // Example: body text memo, word mem, n 0 gives {\cb4 m{}em}o, the original bytes keeping
      // their case.
      out += MarkedWord(std::string_view(rtf).substr(at, foldedWord.size()), kRtfOpenMarks[n % 5], "{}", "}");
      copied = at + foldedWord.size();
      from = found + foldedWord.size();
    }
  }
  out.append(rtf, copied, std::string::npos);
  return out;
}

// Splits at each single blank: "a  b" gives a, an empty word and b; quotes stay in the words.
std::vector<std::string> SplitAtBlanks(std::string_view phrase) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    const std::size_t blank = phrase.find(' ', i);
    words.emplace_back(phrase.substr(i, blank == std::string_view::npos ? std::string_view::npos : blank - i));
    if (blank == std::string_view::npos) break;
    i = blank + 1;
  }
  return words;
}

}  // namespace

std::string markHiWords(std::string_view html, std::string_view phrase) {
  std::vector<std::string> words = SearchPhraseWords(phrase);
  std::string text(html);
  const int count = std::min<int>(kMaxMarkedWords, static_cast<int>(words.size()));
  for (int n = 0; n < count; ++n) {
    std::string word;
    for (char c : words[n]) {
      if (c != '"') word += c;
    }
    // The padding is added for every word, skipped ones included, so each occurrence has a
    // neighbour on both sides to test.
    text = " " + text + " ";
    if (citation::Length(word) <= 1) continue;
    const std::string foldedWord = citation::LowerCase(word);
    const std::string open = HtmlOpenMark(n);
    std::string folded = citation::LowerCase(text);
    std::size_t from = 0;
    while (true) {
      const std::size_t at = folded.find(foldedWord, from);
      if (at == std::string::npos) break;
      const std::size_t after = at + foldedWord.size();
      // The first occurrence without boundary characters on both sides ends this word, even if
      // later ones would pass; after >= size guards text[after].
      if (at == 0 || after >= text.size() || !IsMarkBoundary(text[at - 1]) || !IsMarkBoundary(text[after])) break;
      const std::string marked = MarkedWord(std::string_view(text).substr(at, foldedWord.size()), open, "</>",
                                            "</span></FONT>");
      text.replace(at, foldedWord.size(), marked);
      // folded gets the lower-cased mark so it stays byte-aligned with text. Example: " a cat. "
      // with cat marks at 3; the search resumes after the mark.
      folded.replace(at, foldedWord.size(), citation::LowerCase(marked));
      from = at + marked.size();
    }
  }
  return text;
}

std::string rtfMarkHiWords(std::string_view rtf, std::string_view phrase) {
  if (!rtf::LooksLikeRtf(rtf)) return std::string(rtf);
  const std::vector<std::string> words = SplitAtBlanks(phrase);
  std::string text(rtf);
  const int count = std::min<int>(kMaxMarkedWords, static_cast<int>(words.size()));
  try {
    for (int n = 0; n < count; ++n) {
      // Short words are skipped but n still advances, keeping colours tied to the phrase position;
      // each word re-tokenizes the text as marked so far.
      if (citation::Length(words[n]) <= 1) continue;
      text = MarkRtfWord(text, words[n], n);
    }
  } catch (const rtf::RtfError&) {
    // An error discards the marks already made for earlier words and returns the input as given.
    return std::string(rtf);
  }
  return text;
}

}  // namespace lumora::references
