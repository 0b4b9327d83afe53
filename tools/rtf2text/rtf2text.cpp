#include "tools/rtf2text/rtf2text.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_dump.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace lumora::tools {

namespace {

constexpr const char* kUsage =
    "usage: rtf2text [--hidden] [--fields] [--lines] FILE\n"
    "       rtf2text --model FILE\n"
    "       rtf2text --roundtrip FILE\n";

}  // namespace

int Rtf2Text(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  enum class Mode { Text, Model, RoundTrip } mode = Mode::Text;
  rtf::PlainTextOptions options;
  std::string file;
  for (const std::string& a : args) {
    if (a == "--model") mode = Mode::Model;
    else if (a == "--roundtrip") mode = Mode::RoundTrip;
    else if (a == "--hidden") options.includeHidden = true;
    else if (a == "--fields") options.includeFieldInstructions = true;
    else if (a == "--lines") options.lineBreaksAsLines = true;
    else if (a.size() > 1 && a[0] == '-' && a != "-") {
      err << "rtf2text: unknown option " << a << "\n" << kUsage;
      return 2;
    } else if (file.empty()) file = a;
    else {
      err << kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    err << kUsage;
    return 2;
  }

  std::ostringstream bytes;
  if (file == "-") {
    bytes << in.rdbuf();
  } else {
    std::ifstream f(file, std::ios::binary);
    if (!f) {
      err << "rtf2text: " << file << ": cannot be read\n";
      return 1;
    }
    bytes << f.rdbuf();
  }
  const std::string input = bytes.str();

  try {
    if (mode == Mode::Text && !rtf::LooksLikeRtf(input)) {
      for (const std::string& line : rtf::RtfToLines(input)) out << line << "\n";
      return 0;
    }
    const rtf::Document doc = rtf::RtfReader().Read(input);
    for (const rtf::Warning& w : doc.warnings) {
      err << "rtf2text: " << file << ": warning: " << w.message << " at byte " << w.offset << "\n";
    }
    switch (mode) {
      case Mode::Text:
        for (const std::string& line : rtf::PlainTextLines(doc, options)) out << line << "\n";
        break;
      case Mode::Model:
        out << rtf::DumpDocument(rtf::Document{doc.fonts, doc.lists, doc.blocks, {}});
        break;
      case Mode::RoundTrip:
        out << rtf::RtfWriter().Write(doc);
        break;
    }
  } catch (const rtf::RtfError& e) {
    err << "rtf2text: " << file << ": " << e.Message() << " at byte " << e.Offset() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lumora::tools
