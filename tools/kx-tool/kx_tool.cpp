/*
 * Runs the kx-tool commands over the full-text library: `words`, `like`, `bits` and `compile` work
 * on text or bytes given on the command line or standard input, while `build`, `props`, `search`
 * and `match` open tables in a folder through molvex sessions. KxTool answers help and version
 * first, then hands the whole argument list to one command function, which parses its own options
 * from `args[1]` on and writes results to `out` and messages to `err`. A rejected argument returns
 * 2, and a missing table, a bad password source or an exception from the engine returns 1. Each
 * table command declares a TSessionsGuard so every session is deactivated on the way out. Build
 * and search attach tables, cache and links to their engine objects and detach them again on every
 * return that follows the attaching.
 */
#include "tools/kx-tool/kx_tool.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <tuple>

#include "app/core/database_secret.h"
#include "app/core/datamodule/fulltext_sets.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/container_error.h"
#include "fulltext/kx_base.h"
#include "fulltext/kx_error.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/properties_stream.h"
#include "fulltext/search/match_maker.h"
#include "fulltext/search/query_compiler.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"
#include "fulltext/words_table.h"
#include "platform/data/fields/field.h"
#include "platform/sys/program_usage.h"
#include "platform/sys/string_list_file.h"

namespace lumora::tools {

namespace {

using namespace lumora::fulltext;

// KxTool and the commands print this text after a usage error; kProgram pairs it with the program
// name for the help and version answers.
constexpr const char* kUsage =
    "usage: kx-tool words [--delims refs|notes|TEXT] [--min-len N] [--omit W,W] [--word-size N] [TEXT ...]\n"
    "       kx-tool like [WORD ...]\n"
    "       kx-tool bits encode --max N BITS\n"
    "       kx-tool bits decode --max N HEX\n"
    "       kx-tool build FOLDER TABLE (--fields F,F | --fields-file FILE) --index-field F [--words NAME]\n"
    "                     [--words-folder DIR] [--delims refs|notes|TEXT] [--segment-size N] [--counter-limit N]\n"
    "       kx-tool props FOLDER WORDSTABLE\n"
    "       kx-tool search FOLDER TABLE TEXT [TEXT ...] [--words NAME] [--words-folder DIR] [--logic L]\n"
    "                      [--mode narrow|widen]\n"
    "                      [--international] [--rank count|percent|presence] [--sub-fields F,F] [--near N]\n"
    "       kx-tool compile [--tokens AND,OR,NOT,LIKE,NEAR] QUERY ...\n"
    "       kx-tool match FOLDER TABLE TEXT [TEXT ...] [search options] [--into NAME] [--limit N] [--fields F,F]\n"
    "  words      a text cut into words as an index stores them\n"
    "  like       the sound-alike key of each word\n"
    "  bits       a stored bitmap encoded or decoded\n"
    "  build      the full-text index of a table built\n"
    "  props      the settings stored in a words table\n"
    "  search     the hits of a full-text search\n"
    "  compile    the byte code of a full-text query\n"
    "  match      a search's hits in a match table\n"
    "  --help     this text\n"
    "  --version  the program's version\n";
constexpr lumora::sys::ProgramUsage kProgram{"kx-tool", kUsage};

// A words link that only carries the field sizes of a words table.
class TSizesOnlyWordsLink : public TkxWordsLink {
 public:
  bool IsBuilderLink() const override { return true; }
};

// Writes the words an index would store, in text order, leaving out the
// omit list's words as a build's cache does.
class TWordPrinter : public TkxEngine {
 public:
  // The printer holds a reference only, so the stream must outlive it.
  explicit TWordPrinter(std::ostream& out) : out_(out) {}

 protected:
  // The engine calls this for each word it finds while parsing the text.
  void IndexWord(const std::string& word) override {
    if (!IsOmitWord(word)) out_ << word << '\n';
  }

 private:
  std::ostream& out_;
};

// "refs" and "notes" are the delimiters of the desktop program's references
// and notes indexes; any other text is caret notation.
std::string WordDelimsOption(const std::string& value) {
  if (value == "refs") return core::ReferencesFullText().WordDelims;
  if (value == "notes") return core::NotesFullText().WordDelims;
  return value;
}

// Reads a two-byte little-endian value at kStoredEncoding, low byte first: bytes 0x02 and 0x01
// give 0x0102, that is 258. The record must hold at least kStoredEncoding + 2 bytes.
int GetEncoding(const std::vector<std::uint8_t>& record) {
  return static_cast<int>(record[kStoredEncoding]) | (record[kStoredEncoding + 1] << 8);
}

// The whole text must be one decimal int. "12x" fails because parsing stops before the end, and an
// empty text fails too. A leading '-' is accepted, but a '+' or a space is not, and a value
// outside int's range fails.
bool ParseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end;
}

// Reads the stream to its end as one string, line breaks included.
std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the arguments with single spaces, so {"a", "b c"} gives "a b c". Standard input is read
// only when there are no arguments.
std::string JoinedOrInput(const std::vector<std::string>& rest, std::istream& in) {
  if (rest.empty()) return ReadAll(in);
  std::string text;
  for (const std::string& s : rest) text += (text.empty() ? "" : " ") + s;
  return text;
}

// Options may stand anywhere among the texts and are applied in the order met, so a repeated
// option keeps its last value. The words link is set on the engine before any text is parsed.
// `--word-size` goes to the link, the other options to the engine.
int Words(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  TSizesOnlyWordsLink link;
  TWordPrinter engine(out);
  engine.SetWordsLink(&link);
  std::vector<std::string> rest;
  // Index 0 is the command name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that is the last argument has no value. It fails these tests and ends in the
    // unknown-or-incomplete error below.
    const bool hasValue = i + 1 < args.size();
    if (a == "--delims" && hasValue) {
      engine.SetWordDelims(WordDelimsOption(args[++i]));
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
      // Splits on commas and drops empty items, so "a,,b" gives the two words a and b.
      std::stringstream list(args[++i]);
      for (std::string w; std::getline(list, w, ',');)
        if (!w.empty()) omit.Add(w);
      // The limit is checked after empty items are dropped.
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
  // Without texts the whole of standard input is parsed.
  engine.ParseText(JoinedOrInput(rest, in));
  return 0;
}

// Takes the words from the arguments, or else splits standard input on white space. Each word is
// normalized and keyed at the default like field size, one key a line. The command has no error
// path and always returns 0.
int Like(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  std::vector<std::string> words(args.begin() + 1, args.end());
  if (words.empty()) {
    std::istringstream text(ReadAll(in));
    for (std::string w; text >> w;) words.push_back(w);
  }
  for (const std::string& w : words) out << LikeKey(NormalizedText(w), kDefaultLikeFieldSize) << '\n';
  return 0;
}

// Two lowercase digits a byte, high nibble first: 0xA5 gives "a5".
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Appends to `out` without clearing it, which lets Bits keep its four zero bytes in front. An odd
// length or any non-hex character fails, and both letter cases are accepted.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  const auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

// "5,900" or "0-9,20": bit numbers and ranges; empty for no bits.
bool ParseBits(const std::string& text, TgnBits& bits) {
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (item.empty()) continue;
    // The dash is searched from index 1, so a leading '-' is read as a sign. "-3" then fails the
    // check `from < 0`, "0-9" gives 0 to 9, "5" gives 5 to 5, and "3-" fails because the empty
    // tail does not parse.
    const std::size_t dash = item.find('-', 1);
    int from = 0, to = 0;
    if (!ParseInt(item.substr(0, dash), from)) return false;
    to = from;
    if (dash != std::string::npos && !ParseInt(item.substr(dash + 1), to)) return false;
    // Ranges must ascend and end at or below `bits.Max()`, so "9-0" is refused. Bits set by
    // earlier items stay set when a later item fails, but the caller then returns 2.
    if (from < 0 || to < from || to > bits.Max()) return false;
    for (int b = from; b <= to; ++b) bits.SetBit(b, true);
  }
  return true;
}

// Takes exactly five arguments: bits, encode or decode, --max, N and the data. The bitmap is built
// with N before either direction runs.
int Bits(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int max = -1;
  if (args.size() != 5 || (args[1] != "encode" && args[1] != "decode") || args[2] != "--max" ||
      !ParseInt(args[3], max) || max < 0) {
    err << kUsage;
    return 2;
  }
  TgnBits bits(max);
  if (args[1] == "encode") {
    if (!ParseBits(args[4], bits)) {
      err << "kx-tool: bits must be numbers or ranges from 0 to " << max << ", separated by commas\n";
      return 2;
    }
    // The buffer is sized by StoredRecordCapacity for the bitmap's byte count, so EncodeBits has
    // room for its header and data. EncodeBits returns the length it used.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(StoredRecordCapacity(bits.ByteCount())));
    const std::int32_t length = EncodeBits(bits, record.data());
    out << "encoding " << GetEncoding(record) << "\nlength " << length << "\ndata";
    // The data line gets bytes only when the record is longer than its header.
    if (length > kStoredHeaderSize) out << ' ' << Hex(record.data() + kStoredData, static_cast<std::size_t>(length - kStoredHeaderSize));
    // The record is printed from byte 4 on. Decode puts four zero bytes in front of its input, so
    // the record line that encode prints can be given back to decode.
    out << "\nrecord " << Hex(record.data() + 4, static_cast<std::size_t>(length - 4)) << "\n";
    return 0;
  }
  // The record as the words table holds it (from the count on), behind a
  // stamp of 0.
  std::vector<std::uint8_t> record(4, 0);
  if (!ParseHex(args[4], record)) {
    err << "kx-tool: the record must be hexadecimal bytes\n";
    return 2;
  }
  // A malformed record makes DecodeBits throw, which returns 1. Input that is not hex returns 2
  // before this point.
  try {
    DecodeBits(record.data(), record.size(), bits);
  } catch (const EKestrix& e) {
    err << "kx-tool: " << e.what() << "\n";
    return 1;
  }
  // Prints the count, then the set bits in ascending order, a space before the first and commas
  // between. A bitmap with no bits set prints "bits" alone.
  out << "count " << bits.Count() << "\nbits";
  const char* sep = " ";
  for (std::int32_t b = 0; b <= bits.Max(); ++b)
    if (bits.Bit(b)) {
      out << sep << b;
      sep = ",";
    }
  out << "\n";
  return 0;
}

// Comma join that keeps empty items, used for the property lists.
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Closes every table of the run however it ends.
struct TSessionsGuard {
  // Each command declares the guard before its tables, so this runs after they are destroyed.
  ~TSessionsGuard() { molvex::Sessions().DeactivateAll(); }
};

// The database password, when one is configured (LUMORA_DB_PASSWORD or the
// file LUMORA_DB_PASSWORD_FILE names), goes to the default session as the
// other tools add it. Without one the tables are read as they are: the
// indexed tables are not encrypted. A configured source that breaks a rule
// is an error (its message names the fault, never the value).
bool AddConfiguredPassword(std::ostream& err) {
  // An empty environment value counts as unset. With neither an environment value nor a file name,
  // no password is added and the function reports success.
  const core::DatabaseSecretSources sources = core::DatabaseSecretSourcesFromEnvironment();
  const bool fromEnvironment = sources.environment && !sources.environment->empty();
  if (!fromEnvironment && sources.file.empty()) return true;
  try {
    // Only DatabaseSecretError is caught and turned into false. Callers call this before any table
    // is opened.
    molvex::DefaultSession().AddPassword(core::ReadDatabaseSecret(sources));
  } catch (const core::DatabaseSecretError& e) {
    err << "kx-tool: " << e.what() << "\n";
    return false;
  }
  return true;
}

// A text link over bib or note takes the desktop program's feed: the
// rich-text field by its text, and 0 as the lowest record index. Other
// tables keep the engine's standard processing.
void FeedAsTheProgramDoes(const std::string& tableName, TkxTextDataSetLink& link) {
  // A table without a full-text set leaves both handlers of the link untouched.
  const core::FullTextSet* set = core::FullTextSetOfTable(tableName);
  if (set == nullptr) return;
  link.OnProcessField = [set](TkxTextLink*, TkxEngine* engine, TField* field) {
    core::FeedFullTextField(*set, *engine, *field);
  };
  link.OnMinIndex = [](TkxTextDataSetLink*) { return core::kFullTextMinIndex; };
}

// FOLDER and TABLE come first and must not look like options. By default the words table is "wb_"
// plus the table name, in the same folder. A segment size and a counter limit of 0 mean not
// segmented and no limit, as the messages say.
int Build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 3 || args[1].rfind("--", 0) == 0 || args[2].rfind("--", 0) == 0) {
    err << kUsage;
    return 2;
  }
  const std::string folder = args[1];
  const std::string tableName = args[2];
  std::string wordsName = "wb_" + tableName;
  std::string wordsFolder = folder;
  std::vector<std::string> fields;
  std::string fieldsFile;
  std::string indexField;
  std::string delims;
  std::int64_t segmentSize = 0;
  int counterLimit = 0;
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every build option takes a value, so the value is taken before the name is checked. An
    // unknown name still ends in the error branch.
    if (i + 1 >= args.size()) {
      err << "kx-tool: unknown or incomplete option " << a << "\n" << kUsage;
      return 2;
    }
    const std::string& v = args[++i];
    int n = 0;
    // A repeated --fields adds to the list rather than replacing it.
    if (a == "--fields") {
      std::stringstream list(v);
      for (std::string f; std::getline(list, f, ',');)
        if (!f.empty()) fields.push_back(f);
    } else if (a == "--fields-file") {
      fieldsFile = v;
    } else if (a == "--words-folder") {
      wordsFolder = v;
    } else if (a == "--index-field") {
      indexField = v;
    } else if (a == "--words") {
      wordsName = v;
    } else if (a == "--delims") {
      delims = WordDelimsOption(v);
    } else if (a == "--segment-size") {
      // The segment size is stored in 64 bits but parsed as an int, so it is limited to int's
      // range.
      if (!ParseInt(v, n) || n < 0) {
        err << "kx-tool: --segment-size needs a number of at least 0 (0: not segmented)\n";
        return 2;
      }
      segmentSize = n;
    } else if (a == "--counter-limit") {
      if (!ParseInt(v, n) || n < 0) {
        err << "kx-tool: --counter-limit needs a number of at least 0 (0: no limit)\n";
        return 2;
      }
      counterLimit = n;
    } else {
      err << "kx-tool: unknown or incomplete option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (!fieldsFile.empty()) {
    if (!fields.empty()) {
      err << "kx-tool: build takes --fields or --fields-file, not both\n";
      return 2;
    }
    // The field list is read as the desktop program reads it for its
    // index rebuilds: one field name a line.
    std::error_code ec;
    // With an error code this check does not throw, so a path that cannot be checked counts as
    // absent.
    if (!std::filesystem::is_regular_file(fieldsFile, ec)) {
      err << "kx-tool: there is no field list " << fieldsFile << "\n";
      return 2;
    }
    TStringList list;
    try {
      sys::LoadStringList(fieldsFile, list);
    } catch (const std::exception& e) {
      err << "kx-tool: " << e.what() << "\n";
      return 2;
    }
    // Lines are copied as LoadStringList returned them; the list must name at least one field.
    for (int i = 0; i < list.Count(); ++i) fields.push_back(list[i]);
    if (fields.empty()) {
      err << "kx-tool: the field list " << fieldsFile << " names no field\n";
      return 2;
    }
  }
  if (fields.empty() || indexField.empty()) {
    err << "kx-tool: build needs --fields or --fields-file, and --index-field\n";
    return 2;
  }
  // Same name in the same folder would make the words table the table being indexed.
  if (wordsName == tableName && std::filesystem::path(wordsFolder) == std::filesystem::path(folder)) {
    err << "kx-tool: the words table must not be the text table\n";
    return 2;
  }
  // The password goes in before any table is touched, so a bad source stops the build with 1.
  if (!AddConfiguredPassword(err)) return 1;
  std::error_code made;
  // Missing folders are created, and a folder that already exists is no error.
  std::filesystem::create_directories(wordsFolder, made);
  if (made) {
    err << "kx-tool: cannot make the folder " << wordsFolder << ": " << made.message() << "\n";
    return 1;
  }
  TSessionsGuard guard;
  molvex::TMolvexTable text;
  molvex::TMolvexTable words;
  text.SetDatabaseName(folder);
  text.SetTableName(tableName);
  words.SetDatabaseName(wordsFolder);
  words.SetTableName(wordsName);
  TkxCache cache;
  TkxMakeTextMolvexLink textLink;
  TkxMakeWordsMolvexLink wordsLink;
  TkxMake make;
  try {
    // The existence check sits inside the try because table calls may throw.
    if (!text.Exists()) {
      err << "kx-tool: no table " << tableName << " in " << folder << "\n";
      return 1;
    }
    text.Open();
    textLink.SetMolvexTable(&text);
    wordsLink.SetMolvexTable(&words);
    for (const std::string& f : fields) {
      // Each field is checked against the opened table, and a missing one returns 2.
      if (text.FindField(f) == nullptr) {
        err << "kx-tool: the table has no field " << f << "\n";
        return 2;
      }
      textLink.FieldNames().Add(f);
    }
    textLink.SetIndexFieldName(indexField);
    // The feed is set after the field names and before Execute, so the build uses it.
    FeedAsTheProgramDoes(tableName, textLink);
    // An empty name read back after the setter is taken to mean the table lacks the index field.
    if (textLink.IndexFieldName().empty()) {
      err << "kx-tool: the table has no field " << indexField << "\n";
      return 2;
    }
    make.SetWordDelims(delims);
    make.SetSegmentSize(segmentSize);
    make.SetCounterLimit(counterLimit);
    make.SetCache(&cache);
    make.SetTextLink(&textLink);
    make.SetWordsLink(&wordsLink);
    make.Execute();
    std::int64_t rows = 0;
    // Counts the words table's rows by walking it from First to Eof.
    for (wordsLink.First(); !wordsLink.Eof(); wordsLink.Next()) ++rows;
    out << "records: " << make.ProcessedRecords() << "\n"
        << "rows: " << rows << "\n"
        << "words table: " << wordsName << "\n";
  } catch (const std::exception& e) {
    err << "kx-tool: " << e.what() << "\n";
    // The make is detached from the cache and links on both paths before they go out of scope.
    make.SetTextLink(nullptr);
    make.SetWordsLink(nullptr);
    make.SetCache(nullptr);
    return 1;
  }
  make.SetTextLink(nullptr);
  make.SetWordsLink(nullptr);
  make.SetCache(nullptr);
  return 0;
}

// Takes exactly FOLDER and WORDSTABLE and adds no password, unlike build and search.
int Props(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) {
    err << kUsage;
    return 2;
  }
  TSessionsGuard guard;
  molvex::TMolvexTable words;
  words.SetDatabaseName(args[1]);
  words.SetTableName(args[2]);
  TkxWordsMolvexLink link;
  link.SetMolvexTable(&words);
  try {
    if (!words.Exists()) {
      err << "kx-tool: no table " << args[2] << " in " << args[1] << "\n";
      return 1;
    }
    // The link hands over the stored properties stream, and ReadPropertiesStream decodes it into
    // one record.
    const TkxProperties p = ReadPropertiesStream(link.ReadPropertiesStream());
    out << "Version: " << p.Version << "\n"
        << "FieldNames: " << Joined(p.FieldNames) << "\n"
        << "IndexFieldName: " << p.IndexFieldName << "\n"
        << "MinWordLen: " << p.MinWordLen << "\n"
        << "OmitList: " << Joined(p.OmitList) << "\n"
        << "SegmentSize: " << (p.SegmentSize == 0 ? std::string("not segmented") : std::to_string(p.SegmentSize))
        << "\n"
        << "WordDelims: " << p.WordDelims << "\n"
        << "Ansi: " << (p.Ansi ? "true" : "false") << "\n"
        << "PairWords: " << (p.PairWords ? "true" : "false") << "\n"
        << "Complete: " << (p.Incomplete ? "no (the build was cancelled or failed; rebuild the index)" : "yes")
        << "\n";
  } catch (const std::exception& e) {
    err << "kx-tool: " << e.what() << "\n";
    link.SetMolvexTable(nullptr);
    return 1;
  }
  link.SetMolvexTable(nullptr);
  return 0;
}

// Splits on commas and drops empty items, as the other list options do.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

// Serves both search and match, told apart by `args[0]`. After FOLDER and TABLE, any argument not
// starting with "--" is a search text. --international is the only option without a value, and
// --into, --limit and --fields are accepted only for match.
int Search(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 4 || args[1].rfind("--", 0) == 0 || args[2].rfind("--", 0) == 0) {
    err << kUsage;
    return 2;
  }
  const std::string folder = args[1];
  const std::string tableName = args[2];
  std::string wordsName = "wb_" + tableName;
  std::string wordsFolder = folder;
  std::vector<std::string> texts;
  TSearchLogic logic = slAnd;
  TSearchMode mode = smNarrow;
  TRankMode rank = rmNone;
  bool international = false;
  int nearWord = 0;
  std::vector<std::string> subFields;
  const bool matching = args[0] == "match";
  std::string intoName = "match_" + tableName;
  int limit = kDefaultMatchLimit;
  std::vector<std::string> matchFields;
  // Maps each --logic name to its search logic value.
  static const std::pair<const char*, TSearchLogic> kLogics[] = {
      {"and", slAnd}, {"or", slOr},     {"not", slNot},       {"phrase", slPhrase},
      {"near", slNear}, {"like", slLike}, {"expression", slExpression}, {"smart", slSmart}};
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--international") {
      international = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      texts.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      err << "kx-tool: unknown or incomplete option " << a << "\n" << kUsage;
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--words") {
      wordsName = v;
    } else if (a == "--words-folder") {
      wordsFolder = v;
    } else if (a == "--logic") {
      bool known = false;
      // The names are distinct, so at most one entry matches even without a break.
      for (const auto& [name, value] : kLogics)
        if (v == name) {
          logic = value;
          known = true;
        }
      if (!known) {
        err << "kx-tool: --logic is one of and, or, not, phrase, near, like, expression, smart\n";
        return 2;
      }
    } else if (a == "--mode") {
      if (v != "narrow" && v != "widen") {
        err << "kx-tool: --mode is narrow or widen\n";
        return 2;
      }
      mode = v == "narrow" ? smNarrow : smWiden;
    } else if (a == "--rank") {
      if (v == "count")
        rank = rmCount;
      else if (v == "percent")
        rank = rmPercent;
      else if (v == "presence")
        rank = rmPresense;
      else {
        err << "kx-tool: --rank is count, percent or presence\n";
        return 2;
      }
    } else if (a == "--sub-fields") {
      subFields = SplitList(v);
    } else if (a == "--near") {
      if (!ParseInt(v, nearWord) || nearWord < 1) {
        err << "kx-tool: --near needs a number of at least 1\n";
        return 2;
      }
    } else if (matching && a == "--into") {
      intoName = v;
    } else if (matching && a == "--limit") {
      if (!ParseInt(v, limit) || limit < 0) {
        err << "kx-tool: --limit needs a number of at least 0\n";
        return 2;
      }
    } else if (matching && a == "--fields") {
      matchFields = SplitList(v);
    } else {
      err << "kx-tool: unknown or incomplete option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (texts.empty()) {
    err << "kx-tool: " << args[0] << " needs a text\n";
    return 2;
  }
  // The match table is written in the text table's folder, so its name must differ from both the
  // text and words table names.
  if (matching && (intoName == tableName || intoName == wordsName)) {
    err << "kx-tool: the match table must be another table\n";
    return 2;
  }
  if (!AddConfiguredPassword(err)) return 1;
  TSessionsGuard guard;
  molvex::TMolvexTable text;
  molvex::TMolvexTable words;
  text.SetDatabaseName(folder);
  text.SetTableName(tableName);
  words.SetDatabaseName(wordsFolder);
  words.SetTableName(wordsName);
  TkxCache cache;
  TkxTextMolvexLink textLink;
  TkxWordsMolvexLink wordsLink;
  TkxSearch search;
  molvex::TMolvexTable into;
  TkxMatchMaker maker;
  // Detaches the match maker, then the search, then the links' tables. The early return on a
  // missing table attaches nothing, so it does not call this.
  auto release = [&] {
    maker.SetDataSet(nullptr);
    maker.SetSearcher(nullptr);
    search.SetTextLink(nullptr);
    search.SetWordsLink(nullptr);
    search.SetCache(nullptr);
    wordsLink.SetMolvexTable(nullptr);
    textLink.SetMolvexTable(nullptr);
  };
  try {
    // Both tables are checked before anything is attached.
    for (const auto& [table, name, where] :
         {std::tuple{&text, tableName, folder}, std::tuple{&words, wordsName, wordsFolder}})
      if (!table->Exists()) {
        err << "kx-tool: no table " << name << " in " << where << "\n";
        return 1;
      }
    textLink.SetMolvexTable(&text);
    FeedAsTheProgramDoes(tableName, textLink);
    wordsLink.SetMolvexTable(&words);
    for (const std::string& f : subFields) textLink.SubFieldNames().Add(f);
    search.SetCache(&cache);
    search.SetTextLink(&textLink);
    search.SetWordsLink(&wordsLink);
    search.SetSearchLogic(logic);
    search.SetInternational(international);
    // Without --near the engine keeps its own near distance.
    if (nearWord > 0) search.SetNearWord(nearWord);
    search.SetRankMode(rank);
    // Each text runs as one search. The first uses smSearch, and each later one applies the chosen
    // mode (narrow by default) to the hits already found.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      search.SetSearchMode(i == 0 ? smSearch : mode);
      search.SetSearchFor(texts[i]);
      search.Execute();
    }
    if (matching) {
      into.SetDatabaseName(folder);
      into.SetTableName(intoName);
      maker.SetDataSet(&into);
      maker.SetSearcher(&search);
      maker.SetMatchLimit(limit);
      for (const std::string& f : matchFields) maker.FieldNames().Add(f);
      // The text table is opened before the maker runs, and the printed rows are those of the
      // filled match table.
      text.Open();
      maker.Execute();
      // The match table's rows: a header of field names, then one line a
      // row, tab-separated.
      for (int i = 0; i < into.Fields().Count(); ++i) out << (i ? "\t" : "") << into.Fields()[i]->FieldName();
      out << "\n";
      for (into.First(); !into.Eof(); into.Next()) {
        for (int i = 0; i < into.Fields().Count(); ++i) out << (i ? "\t" : "") << into.Fields()[i]->AsString();
        out << "\n";
      }
      // Rows written come from the maker, and hits from the search.
      out << "rows: " << maker.RowsWritten() << "\nhits: " << search.HitCount() << "\n";
      release();
      return 0;
    }
    // One line a hit with its index value. Percent ranking prints the rank table's percent when
    // the position is valid; otherwise any rank mode prints Score. So percent with a position of
    // -1 falls to Score.
    for (bool on = search.First(); on; on = search.Next()) {
      out << textLink.CurrentIndexValue();
      if (rank == rmPercent && search.RankPosition() >= 0)
        out << '\t' << search.RankTable()[static_cast<std::size_t>(search.RankPosition())].Percent;
      else if (rank != rmNone)
        out << '\t' << search.Score();
      out << '\n';
    }
    out << "hits: " << search.HitCount() << "\n";
    // Texts the search reports as not found follow the hit count, one a line.
    for (const std::string& w : search.NotFound()) out << "not found: " << w << "\n";
  } catch (const std::exception& e) {
    err << "kx-tool: " << e.what() << "\n";
    release();
    return 1;
  }
  release();
  return 0;
}

// --tokens takes five words, in the order AND, OR, NOT, LIKE and NEAR, in place of the default
// operator words. The remaining arguments are joined with spaces into one query, and its compiled
// code is printed as text.
int Compile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TkxLogicSearch search;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // --tokens without a value falls to the unknown-or-incomplete error.
    if (args[i] == "--tokens" && i + 1 < args.size()) {
      const std::vector<std::string> words = SplitList(args[++i]);
      if (words.size() != 5) {
        err << "kx-tool: --tokens needs five words: AND, OR, NOT, LIKE and NEAR\n";
        return 2;
      }
      TStringList tokens;
      for (const std::string& w : words) tokens.Add(w);
      search.SetTokens(tokens);
    } else if (args[i].rfind("--", 0) == 0) {
      err << "kx-tool: unknown or incomplete option " << args[i] << "\n" << kUsage;
      return 2;
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty()) {
    err << "kx-tool: compile needs a query\n";
    return 2;
  }
  std::string query;
  for (const std::string& s : rest) query += (query.empty() ? "" : " ") + s;
  try {
    out << TkxQueryCompiler::CodeText(search.Compile(query)) << "\n";
  } catch (const EKestrix& e) {
    // The compiler's error position is printed, plus a note when no operator had been written yet.
    err << "kx-tool: " << e.what() << " at " << search.ErrorPosition()
        << (search.OperatorWritten() ? "" : " (no operator yet)") << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Help and version are answered first, then an empty list or a leading option is refused before
// dispatch. Search and match share Search.
int KxTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kProgram, args, out)) return *answered;
  if (args.empty()) return lumora::sys::RefuseArguments(kProgram, "give a command", err);
  if (lumora::sys::IsOption(args[0])) return lumora::sys::RefuseUnknownOption(kProgram, args[0], err);
  if (args[0] == "words") return Words(args, in, out, err);
  if (args[0] == "like") return Like(args, in, out);
  if (args[0] == "bits") return Bits(args, out, err);
  if (args[0] == "build") return Build(args, out, err);
  if (args[0] == "props") return Props(args, out, err);
  if (args[0] == "search") return Search(args, out, err);
  if (args[0] == "compile") return Compile(args, out, err);
  if (args[0] == "match") return Search(args, out, err);
  return lumora::sys::RefuseArguments(kProgram, "unknown command " + args[0], err);
}

}  // namespace lumora::tools
