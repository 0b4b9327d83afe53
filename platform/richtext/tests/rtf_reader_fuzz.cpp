// Mutated RTF through the tokenizer, the reader, the writer, plain text
// and the visible-text spans: each input is read or refused with an
// RtfError inside the input; the tokens are the same fed whole and in
// pieces; a document that reads is written in a canonical form that reads
// back without warnings and writes again byte for byte (a document with
// opaque groups from the second writing on); nothing else
// escapes, and ASan sees no bad access or leak.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_tokenizer.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/text_spans.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

namespace {

std::size_t documentsRead = 0;

struct TokenRun {
  std::vector<std::string> tokens;
  std::optional<std::uint64_t> error;
};

TokenRun Tokenize(std::string_view input, std::size_t piece) {
  TokenRun run;
  rtf::RtfTokenizer tokenizer([&](const rtf::Token& t) {
    run.tokens.push_back(std::to_string(static_cast<int>(t.kind)) + "@" + std::to_string(t.offset) + ":" + t.word +
                         (t.hasParam ? std::to_string(t.param) : "") + ":" + t.text);
    return true;
  });
  try {
    for (std::size_t i = 0; i < input.size(); i += piece) tokenizer.Feed(input.substr(i, piece));
    tokenizer.Finish();
  } catch (const rtf::RtfError& e) {
    run.error = e.Offset();
  }
  return run;
}

bool HasOpaque(const std::vector<rtf::Inline>& items) {
  for (const rtf::Inline& item : items) {
    if (item.kind == rtf::InlineKind::Opaque) return true;
    if (item.kind == rtf::InlineKind::Field && HasOpaque(item.field->result)) return true;
  }
  return false;
}

bool HasOpaque(const rtf::Document& doc) {
  for (const rtf::Block& block : doc.blocks) {
    if (const auto* p = std::get_if<rtf::Paragraph>(&block)) {
      if (HasOpaque(p->items)) return true;
      continue;
    }
    for (const rtf::Row& row : std::get<rtf::Table>(block).rows) {
      for (const rtf::Cell& cell : row.cells) {
        for (const rtf::Paragraph& p : cell.paragraphs) {
          if (HasOpaque(p.items)) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

int ReadRtf(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const TokenRun whole = Tokenize(input, size == 0 ? 1 : size);
  const TokenRun pieces = Tokenize(input, 7);
  EXPECT_EQ(whole.error, pieces.error);
  if (!whole.error) {
    EXPECT_EQ(whole.tokens, pieces.tokens);
  } else {
    EXPECT_LE(*whole.error, size);
  }

  try {
    const rtf::Document doc = rtf::RtfReader().Read(input);
    ++documentsRead;
    rtf::PlainTextOptions all;
    all.includeHidden = all.includeFieldInstructions = all.lineBreaksAsLines = true;
    rtf::PlainTextLines(doc, all);
    std::string first = rtf::RtfWriter().Write(doc);
    rtf::Document again = rtf::RtfReader().Read(first);
    EXPECT_TRUE(again.warnings.empty());
    std::string second = rtf::RtfWriter().Write(again);
    if (first != second && HasOpaque(doc)) {
      // An opaque group is copied as it was, and its bytes may mean other
      // things under the source's \uc or code page than under the
      // canonical header; once written, its context is the canonical one.
      first = second;
      again = rtf::RtfReader().Read(first);
      second = rtf::RtfWriter().Write(again);
    }
    EXPECT_EQ(first, second);
    EXPECT_TRUE(rtf::RtfReader().Read(second) == again);
    EXPECT_EQ(rtf::PlainTextLines(again), rtf::PlainTextLines(rtf::RtfReader().Read(second)));
  } catch (const rtf::RtfError& e) {
    EXPECT_LE(e.Offset(), size);
  }

  try {
    std::size_t last = 0;
    for (const rtf::TextSpan& s : rtf::TextSpans(input)) {
      EXPECT_LE(last, s.begin);
      EXPECT_LT(s.begin, s.end);
      EXPECT_LE(s.end, size);
      last = s.end;
    }
  } catch (const rtf::RtfError&) {
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::rtf {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(RtfReaderFuzz, ReaderAndWriterSurviveMutatedDocuments) {
  std::vector<Bytes> seeds;
  std::vector<std::filesystem::path> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(LUMORA_RTF_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".rtf" && name.find(".canonical.") == std::string::npos) {
      fixtures.push_back(entry.path());
    }
  }
  std::sort(fixtures.begin(), fixtures.end());
  for (const auto& path : fixtures) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    seeds.push_back(FromText(s.str()));
  }
  seeds.push_back(FromText(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\clvmgf\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\cellx100"
      "\\clmrg\\cellx200\\pard\\intbl a\\cell b\\cell\\row\\pard x\\par}"));
  seeds.push_back(FromText(
      "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid3}}"
      "{\\*\\listoverridetable{\\listoverride\\listid3\\ls1}}\\pard\\ls1\\ilvl0 a\\par"
      "{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}b\\par}"));
  seeds.push_back(FromText(
      "{\\rtf1\\uc2 \\u8212\\'97\\'98{\\pict\\pngblip\\bin3 {}}}{\\object{\\*\\objdata 01}{\\result r}}"
      "{\\field{\\*\\fldinst HYPERLINK \"a\" \\\\l \"b\"}{\\fldrslt {\\v c}\\par d}}\\ansicpg1251 \\'e9}"));
  lumora::fuzz::documentsRead = 0;
  const std::size_t fed = testing::RunCorpusFuzz("rtf_reader", seeds, lumora::fuzz::ReadRtf);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GE(lumora::fuzz::documentsRead, seeds.size());
}

}  // namespace
}  // namespace lumora::rtf
