/*
 * Implements the rtf2text command. It turns the arguments into a mode, the plain-text options and
 * one file name, loads the whole input (a file or standard input) into a string, and refuses it
 * unless it looks like RTF. The reader turns that string into a Document whose warnings go to the
 * error stream, and then one of three writers prints it: plain-text lines, the model dump or
 * canonical RTF. Reader errors are caught and reported with their byte offset and exit 1.
 */
#include "tools/rtf2text/rtf2text.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_dump.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/sys/program_usage.h"

namespace lumora::tools {

namespace {

constexpr lumora::sys::ProgramUsage kUsage{
    "rtf2text",
    "usage: rtf2text [--hidden] [--fields] [--lines] FILE   the text, one line per paragraph\n"
    "       rtf2text --model FILE                           the document model, indented\n"
    "       rtf2text --roundtrip FILE                       the document written again as canonical RTF\n"
    "  FILE         an RTF document; \"-\" reads standard input, \"--\" before a name that starts with \"-\"\n"
    "  --hidden     keep hidden text\n"
    "  --fields     keep field instructions\n"
    "  --lines      line breaks become new lines\n"
    "  --help       this text\n"
    "  --version    the program's version\n"};

}  // namespace

int Rtf2Text(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (const std::optional<int> answered = sys::AnswerHelpOrVersion(kUsage, args, out)) return *answered;
  // Text is the mode unless a flag changes it. When both --model and --roundtrip are given, the
  // later one wins.
  enum class Mode { Text, Model, RoundTrip } mode = Mode::Text;
  // Filled by --hidden, --fields and --lines. These flags are accepted alongside --model or
  // --roundtrip too, but only the Text mode uses them.
  rtf::PlainTextOptions options;
  std::string file;
  bool optionsEnded = false;
  // After "--" every argument is a name, so a file named like an option can be given. The first
  // name becomes the file and a second one is refused.
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--") optionsEnded = true;
    else if (!optionsEnded && a == "--model") mode = Mode::Model;
    else if (!optionsEnded && a == "--roundtrip") mode = Mode::RoundTrip;
    else if (!optionsEnded && a == "--hidden") options.includeHidden = true;
    else if (!optionsEnded && a == "--fields") options.includeFieldInstructions = true;
    else if (!optionsEnded && a == "--lines") options.lineBreaksAsLines = true;
    else if (!optionsEnded && sys::IsOption(a)) return sys::RefuseUnknownOption(kUsage, a, err);
    else if (file.empty()) file = a;
    else return sys::RefuseArguments(kUsage, "give one file", err);
  }
  if (file.empty()) return sys::RefuseArguments(kUsage, "give the file", err);

  std::ostringstream bytes;
  if (file == "-") {
    bytes << in.rdbuf();
  } else {
    // Binary mode keeps the bytes as they are, so the byte offsets in warnings and errors count
    // the file's own bytes.
    std::ifstream f(file, std::ios::binary);
    if (!f) {
      std::error_code ec;
      // The error_code form keeps exists from throwing. A file that exists but cannot be opened is
      // reported differently from one that is missing.
      err << "rtf2text: " << file << (std::filesystem::exists(file, ec) ? " cannot be read\n" : " does not exist\n");
      return 1;
    }
    bytes << f.rdbuf();
  }
  const std::string input = bytes.str();

  // Empty input is an empty text (an empty rich-text field); anything else
  // must be RTF.
  if (input.empty() && mode == Mode::Text) return 0;
  if (!rtf::LooksLikeRtf(input)) {
    // Standard input is named in words here, while the later messages print "-" as the file name.
    err << "rtf2text: " << (file == "-" ? std::string("standard input") : file) << " is not an RTF document.\n";
    return 1;
  }
  try {
    const rtf::Document doc = rtf::RtfReader().Read(input);
    // Warnings are reported but do not change the exit status.
    for (const rtf::Warning& w : doc.warnings) {
      err << "rtf2text: " << file << ": warning: " << w.message << " at byte " << w.offset << "\n";
    }
    switch (mode) {
      case Mode::Text:
        for (const std::string& line : rtf::PlainTextLines(doc, options)) out << line << "\n";
        break;
      case Mode::Model:
        // The dump is made from a Document built from the fonts, lists and blocks alone, with its
        // last member left empty.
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
