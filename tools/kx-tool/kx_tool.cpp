#include "tools/kx-tool/kx_tool.h"

#include <charconv>
#include <iostream>
#include <iterator>
#include <sstream>

#include "fulltext/kx_base.h"
#include "fulltext/kx_engine.h"
#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"
#include "fulltext/words_table.h"

namespace lumora::tools {

namespace {

using namespace lumora::fulltext;

constexpr const char* kUsage =
    "usage: kx-tool words [--delims refs|notes|TEXT] [--min-len N] [--omit W,W] [--word-size N] [TEXT ...]\n"
    "       kx-tool like [WORD ...]\n";

// A words link that only carries the field sizes of a words table.
class TSizesOnlyWordsLink : public TkxWordsLink {
 public:
  bool IsBuilderLink() const override { return true; }
};

// Writes the words an index would store, in text order, leaving out the
// omit list's words as a build's cache does.
class TWordPrinter : public TkxEngine {
 public:
  explicit TWordPrinter(std::ostream& out) : out_(out) {}

 protected:
  void IndexWord(const std::string& word) override {
    if (!IsOmitWord(word)) out_ << word << '\n';
  }

 private:
  std::ostream& out_;
};

bool ParseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end;
}

std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string JoinedOrInput(const std::vector<std::string>& rest, std::istream& in) {
  if (rest.empty()) return ReadAll(in);
  std::string text;
  for (const std::string& s : rest) text += (text.empty() ? "" : " ") + s;
  return text;
}

int Words(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  TSizesOnlyWordsLink link;
  TWordPrinter engine(out);
  engine.SetWordsLink(&link);
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--delims" && hasValue) {
      const std::string& v = args[++i];
      if (v == "refs")
        engine.SetWordDelims(std::string(kDefaultWordDelims) + std::string(kControlCharsMarker) +
                             std::string(kHighCharsMarker));
      else if (v == "notes")
        engine.SetWordDelims("");
      else
        engine.SetWordDelims(v);
    } else if (a == "--min-len" && hasValue) {
      int n = 0;
      if (!ParseInt(args[++i], n) || n < 1) {
        err << "kx-tool: --min-len needs a number of at least 1\n";
        return 2;
      }
      engine.SetMinWordLen(n);
    } else if (a == "--word-size" && hasValue) {
      int n = 0;
      if (!ParseInt(args[++i], n) || n < kMinWordFieldSize || n > kMaxWordFieldSize) {
        err << "kx-tool: --word-size needs a number from " << kMinWordFieldSize << " to " << kMaxWordFieldSize
            << "\n";
        return 2;
      }
      link.SetWordFieldSize(n);
    } else if (a == "--omit" && hasValue) {
      TStringList omit;
      std::stringstream list(args[++i]);
      for (std::string w; std::getline(list, w, ',');)
        if (!w.empty()) omit.Add(w);
      if (omit.Count() > kMaxOmitWords) {
        err << "kx-tool: Too many omit words\n";
        return 2;
      }
      engine.SetOmitList(omit);
    } else if (a.rfind("--", 0) == 0) {
      err << "kx-tool: unknown or incomplete option " << a << "\n" << kUsage;
      return 2;
    } else {
      rest.push_back(a);
    }
  }
  engine.ParseText(JoinedOrInput(rest, in));
  return 0;
}

int Like(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  std::vector<std::string> words(args.begin() + 1, args.end());
  if (words.empty()) {
    std::istringstream text(ReadAll(in));
    for (std::string w; text >> w;) words.push_back(w);
  }
  for (const std::string& w : words) out << LikeKey(NormalizedText(w), kDefaultLikeFieldSize) << '\n';
  return 0;
}

}  // namespace

int KxTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  if (args[0] == "words") return Words(args, in, out, err);
  if (args[0] == "like") return Like(args, in, out);
  err << "kx-tool: unknown command " << args[0] << "\n" << kUsage;
  return 2;
}

}  // namespace lumora::tools
