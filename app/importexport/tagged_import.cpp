/*
 * Reads a tagged-text file in two passes and turns it into records for a RecordHandler. LineReader
 * splits the bytes into lines and enforces the line limit. Run counts lines for the progress bar,
 * rewinds the file, feeds each line to ProcessLine, and finally sends one blank end line.
 * ProcessLine prepares the text, spots a database identification, matches tags, and tests for the
 * record end, handing the finished record over before the current line is parsed into the next
 * one. It may switch to another filter and re-parse the record being collected. Parsing state, the
 * record markers and the map generation are shared across lines, and the handler may change the
 * map mid-run.
 */
#include "app/importexport/tagged_import.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

#include "app/importexport/filter_repository.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

RecordHandler::~RecordHandler() = default;
ProgressObserver::~ProgressObserver() = default;

namespace {

// Every byte up to and including space counts as blank, control bytes included; bytes at or above
// 0x80 never do, because of the unsigned cast.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return SameLowerCased(a, b);
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Replaces every occurrence of from (ASCII, without regard to case) by to.
void ReplaceIgnoringCase(std::string& s, std::string_view from, std::string_view to) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t pos = 0;
  while (pos + from.size() <= s.size()) {
    bool hit = true;
    for (std::size_t i = 0; i < from.size() && hit; ++i) hit = lower(s[pos + i]) == lower(from[i]);
    if (hit) {
      s.replace(pos, from.size(), to);
      pos += to.size();
    } else {
      ++pos;
    }
  }
}

// Splits a tag text at "^[+]^".
std::vector<std::string> Alternatives(std::string_view tags) {
  // For example, "A^[+]^B" gives {"A","B"}, a text without the marker gives itself, and "A^[+]^"
  // gives {"A",""}.
  std::vector<std::string> out;
  constexpr std::string_view kPlus = "^[+]^";
  for (;;) {
    const std::size_t at = tags.find(kPlus);
    out.emplace_back(tags.substr(0, at));
    if (at == std::string_view::npos) break;
    tags.remove_prefix(at + kPlus.size());
  }
  return out;
}

// Lines of a file: they end at CR LF, LF or CR; a UTF-8 byte-order mark at
// the start is dropped; a break at the very end adds no empty line. A line
// longer than the limit is reported as such (its text dropped) and reading
// goes on after it.
class LineReader {
 public:
  enum class Status { kLine, kEnd, kTooLong };

  explicit LineReader(std::FILE* file) : file_(file) {}

  Status Next(std::string& line) {
    line.clear();
    bool tooLong = false, any = false;
    for (;;) {
      // When the data runs out, a last line without a break still counts as a line. If nothing was
      // read in this call, the result is kEnd.
      if (pos_ == size_ && !Fill()) {
        if (!any && line.empty() && !tooLong) return Status::kEnd;
        ++number_;
        return tooLong ? Status::kTooLong : Status::kLine;
      }
      // skipLf_ is set when the previous break was a CR, so a following LF, even after a buffer
      // refill, completes a single CR LF break. That skipped LF does not set any.
      if (skipLf_) {
        skipLf_ = false;
        if (buffer_[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      any = true;
      const char* start = buffer_ + pos_;
      const void* brk = FindBreak(start, size_ - pos_);
      const std::size_t n = brk ? static_cast<std::size_t>(static_cast<const char*>(brk) - start) : size_ - pos_;
      if (!tooLong) {
        // Once over the limit, the text is dropped, but the rest of the line is still consumed up
        // to its break, so the next call starts on the following line.
        if (line.size() + n > kMaxImportLineBytes) {
          tooLong = true;
          line.clear();
          line.shrink_to_fit();
        } else {
          line.append(start, n);
        }
      }
      pos_ += n;
      if (brk) {
        skipLf_ = buffer_[pos_] == '\r';
        ++pos_;
        ++number_;
        return tooLong ? Status::kTooLong : Status::kLine;
      }
    }
  }

  // The file line of the line last returned (from 1).
  long long Number() const { return number_; }
  bool Failed() const { return std::ferror(file_) != 0; }

 private:
  static const void* FindBreak(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] == '\n' || p[i] == '\r') return p + i;
    return nullptr;
  }

  bool Fill() {
    // A short count means end of file or an error; Failed tells which.
    size_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    pos_ = 0;
    if (first_) {
      first_ = false;
      // The byte-order mark is tested only on the file's first fill.
      if (size_ >= 3 && std::memcmp(buffer_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    }
    return pos_ < size_;
  }

  std::FILE* file_;
  char buffer_[1 << 16];
  std::size_t pos_ = 0, size_ = 0;
  bool first_ = true, skipLf_ = false;
  long long number_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The import file; it is read twice, so it must be a regular file (not a
// pipe or a device).
File OpenFile(const std::string& path) {
  // Binary mode hands the bytes over unchanged, so LineReader alone decides the line breaks.
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error(path + ": the file cannot be read: " + std::strerror(errno) + ".");
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
    throw std::runtime_error(path + ": the file cannot be read: it is not a regular file.");
  return file;
}

// A line count as a progress value (a bar counts in int).
int ProgressValue(long long n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

TaggedImport::TaggedImport(FilterRepository& filters, ImportState& state, RecordHandler& handler,
                           ProgressObserver* progress)
    : filters_(filters), state_(state), handler_(handler), progress_(progress) {}

TaggedImport::~TaggedImport() = default;

void TaggedImport::impByFilter(ImportRunContext& context) {
  if (ran_) throw std::logic_error("a tagged-text import object serves one run");
  ran_ = true;
  context_ = &context;
  // The result is reset so a reused context carries no counts from an earlier run.
  context.result = {};
  state_.StartRun({context.taggedPage, false});
  try {
    Run();
  } catch (const ImportStopError& e) {
    context.result.error = e.what();
  } catch (const std::exception& e) {
    // ImportStopError texts already name the file and line and are kept as they are. Other errors
    // get a "path:line: " prefix only once pass 2 has set fileLine_; a pass-1 read failure has
    // fileLine_ 0 and stays unprefixed.
    context.result.error = fileLine_ > 0 ? context.filePath + ":" + std::to_string(fileLine_) + ": " + e.what()
                                         : std::string(e.what());
  }
  // The log and counts are copied even after an error, so records handled before the stop are
  // reported.
  context.result.log = state_.Log().lines;
  context.result.errorCount = state_.Log().errorCount;
  context.result.duplicateCount = state_.Log().duplicateCount;
}

void TaggedImport::Stop(const std::string& what) const {
  throw ImportStopError(context_->filePath + ":" + std::to_string(fileLine_) + ": " + what + "; the import stopped.");
}

void TaggedImport::Run() {
  std::optional<FilterDef> filter = filters_.Find(context_->filterName);
  if (!filter) throw ImportStopError("\"" + context_->filterName + "\" is not available.");
  // The identification codes come from the starting filter and are kept, because SwitchFilter
  // never changes them.
  vg_ = filter->codes.vg;
  vt_ = filter->codes.vt;
  dg_ = filter->codes.dg;
  SwitchFilter(std::move(*filter));

  // Pass 1, counting: the lines that pass 2 will read.
  const File file = OpenFile(context_->filePath);
  long long count = 0;
  {
    LineReader reader(file.get());
    std::string line;
    bool prevEmpty = false;
    // Counts exactly what pass 2 processes: an empty line right after an empty line is skipped. A
    // too-long line is counted and then ends the count, since pass 2 stops on it.
    for (LineReader::Status s; (s = reader.Next(line)) != LineReader::Status::kEnd;) {
      const bool empty = s == LineReader::Status::kLine && line.empty();
      if (!empty || !prevEmpty) ++count;
      prevEmpty = empty;
      if (s == LineReader::Status::kTooLong) break;  // pass 2 stops there
    }
    if (reader.Failed()) throw std::runtime_error(context_->filePath + ": the file cannot be read.");
  }
  if (progress_) {
    // The extra one is for the end line that follows the last line.
    progress_->SetMaximum(ProgressValue(count + 1));
    progress_->SetPosition(0);
  }

  // Pass 2, line by line as pass 1 writes them.
  std::rewind(file.get());
  // A fresh reader starts at the beginning again, including the byte-order mark test.
  LineReader reader(file.get());
  std::string line;
  bool prevEmpty = false;
  for (LineReader::Status s; (s = reader.Next(line)) != LineReader::Status::kEnd;) {
    // fileLine_ is set before Stop, so its message names this line.
    fileLine_ = reader.Number();
    if (s == LineReader::Status::kTooLong)
      Stop("the line is longer than " + std::to_string(kMaxImportLineBytes) + " bytes");
    const bool empty = line.empty();
    // Only the first empty line of a run is processed; under sr "0" that is the line that ends the
    // record.
    if (empty && prevEmpty) continue;
    prevEmpty = empty;
    ProcessLine(std::move(line), fileLine_, false);
  }
  if (reader.Failed()) throw std::runtime_error("the file cannot be read.");
  fileLine_ = reader.Number() + 1;
  // The blank end line is numbered one past the last line; isEnd makes checkNewRec hand over the
  // final record for sr "0" to "3".
  ProcessLine(" ", fileLine_, true);
}

void TaggedImport::SwitchFilter(FilterDef filter) {
  filter_ = std::move(filter);
  CheckParentheticalField(state_, filter_.codes);
  separator_ = state_.PreparePattern(filter_.codes.ts);
  firstTag_ = state_.PreparePattern(filter_.codes.ft);
  lastTag_ = state_.PreparePattern(filter_.codes.lt);
  // sub_ is cleared first, so a filter without sub-filters leaves an empty map and matches no
  // tags.
  sub_ = {};
  UseDefaultSubFilter();
  impDataPrep();
}

bool TaggedImport::UseSubFilter(std::string_view refType) {
  for (const SubFilterDef& sub : filter_.subFilters)
    if (sub.refType == refType) {
      sub_ = sub;
      impDataPrep();
      return true;
    }
  return false;
}

bool TaggedImport::UseDefaultSubFilter() {
  if (UseSubFilter(filter_.defRefType)) return true;
  if (filter_.subFilters.empty()) return false;
  sub_ = filter_.subFilters.front();
  impDataPrep();
  return true;
}

void TaggedImport::impDataPrep() {
  map_.clear();
  complex_.clear();
  for (const FieldMapping& m : sub_.codes.fieldMap)
    for (std::string& tag : Alternatives(m.tags)) map_.push_back({std::move(tag), m.field});
  for (const std::string& tag : sub_.codes.excluded) map_.push_back({tag, std::string(kExcludeTaggedField)});
  for (const ComplexKey& key : sub_.codes.complex)
    for (const std::string& tag : Alternatives(checkRemoveInstTxt(key.key))) complex_.push_back({tag, key.items});
  mapPatterns_.clear();
  for (const FieldMapEntry& e : map_) mapPatterns_.push_back(state_.PreparePattern(e.tag));
  // Every rebuild bumps the generation, including one made by the handler during HandOver;
  // ProcessLine checks it.
  ++mapGeneration_;
}

std::string TaggedImport::returnTabFldName(std::string_view genericName) {
  return state_.returnTabFldName(genericName, context_ && context_->web);
}

bool TaggedImport::MatchTags(std::string_view line, std::vector<int>& lengths) {
  lengths.assign(map_.size(), -1);
  bool any = false;
  for (std::size_t i = 0; i < map_.size(); ++i) {
    const PatternMatch m = state_.matchRE(mapPatterns_[i], line);
    // A position of 1 is the line's first character; a tag found later in the line does not make a
    // tag line.
    if (m.position != 1) continue;
    lengths[i] = m.length;
    any = true;
  }
  return any;
}

bool TaggedImport::StartsWith(const PreparedPattern& pattern, std::string_view line) {
  return state_.matchRE(pattern, line).position == 1;
}

// A line that begins with the first tag (sr "2") or the last tag (sr "3")
// marks a record's edge and is never continuation text.
bool TaggedImport::IsMarkerLine(std::string_view line) {
  const std::string& sr = filter_.codes.sr;
  if (sr == "2") return StartsWith(firstTag_, line);
  if (sr == "3") return StartsWith(lastTag_, line);
  return false;
}

bool TaggedImport::checkNewRec(std::string_view line, bool isTagLine, bool isEnd) {
  const TypeCodes& c = filter_.codes;
  // An empty line ends a record only when the previous line was not empty. prevEmpty_ starts true,
  // so leading empty lines end nothing.
  if (c.sr == "0") return isEnd || (line.empty() && !prevEmpty_);
  if (c.sr == "1") return isEnd || state_.matchRE(separator_, line).position > 0;
  if (c.sr == "2") {
    if (isEnd) return true;
    // The first first-tag line only arms the marker, because nothing has been collected before it;
    // each later one ends the record above it. For example, with first tag "TY", the first TY line
    // returns false and the second returns true.
    if (!StartsWith(firstTag_, line)) return false;
    if (firstTagMarker_) return true;
    firstTagMarker_ = true;
    return false;
  }
  if (c.sr == "3") {
    if (isEnd) return true;
    // After a last-tag line, the next empty or tag line ends the record. If that line is itself a
    // last-tag line, the marker stays armed; plain text after the last tag does not end the
    // record.
    if (lastTagMarker_ && (line.empty() || isTagLine)) {
      lastTagMarker_ = StartsWith(lastTag_, line);
      return true;
    }
    if (StartsWith(lastTag_, line)) lastTagMarker_ = true;
    return false;
  }
  return false;
}

// Whether a trimmed line that is no tag line ends (or would end) a record:
// then it is no continuation text.
bool TaggedImport::EndsRecord(std::string_view trimmed) {
  const TypeCodes& c = filter_.codes;
  // Mirrors checkNewRec without changing the markers, so separator and blank lines are kept out of
  // field values.
  if (c.sr == "0") return trimmed.empty() && !prevEmpty_;
  if (c.sr == "1") return state_.matchRE(separator_, trimmed).position > 0;
  if (c.sr == "2") return firstTagMarker_ && StartsWith(firstTag_, trimmed);
  if (c.sr == "3") return lastTagMarker_ && trimmed.empty();
  return false;
}

void TaggedImport::ProcessLine(std::string line, long long fileLine, bool isEnd) {
  // Preparation.
  if (!isEnd) {
    if (!sys::IsWellFormedUtf8(line)) line = sys::DecodeTextBytes(line);
    if (Contains(filter_.impType, "BibTeX")) line = std::string(Trim(line));
    if (Contains(filter_.impType, "MARC") && Contains(filter_.impType, "XML")) {
      ReplaceIgnoringCase(line, "&apos;", "'");
      ReplaceIgnoringCase(line, "&amp;", "&");
      ReplaceIgnoringCase(line, "&quot;", "\"");
      ReplaceIgnoringCase(line, "&lt;", "<");
      ReplaceIgnoringCase(line, "&gt;", ">");
    }
  }
  // text and trimmed are views into line, so line must not be moved before their last use.
  const std::string_view text = TrimLeft(line);

  // Identification (acted on after the record-end test, so a record that
  // ends here keeps the filter it was collected with).
  std::optional<std::string> database;
  // The dg_ prefix is compared exactly, case included, against the left-trimmed text.
  if (!isEnd && !dg_.empty() && text.substr(0, dg_.size()) == dg_)
    database = std::string(Trim(text.substr(dg_.size())));

  ++lineNo_;
  if (progress_) progress_->SetPosition(ProgressValue(lineNo_));

  bool tagLine = MatchTags(text, tagLengths_);
  // The generation is taken before checkNewRec, because HandOver may call the handler, which can
  // rebuild the map.
  unsigned long long generation = mapGeneration_;
  const bool ends = checkNewRec(text, tagLine, isEnd);
  if (ends) HandOver();
  if (isEnd) return;

  // Only a change of the identified value triggers a look-up; repeating the same value does
  // nothing.
  if (database && *database != lastDatabase_) {
    const std::vector<std::string> hits = filters_.Identify(vg_, vt_, dg_, *database);
    // Zero hits, several hits, or a hit that names the current filter keep the current filter.
    if (hits.size() == 1 && hits.front() != filter_.impType) {
      if (std::optional<FilterDef> other = filters_.Find(hits.front())) {
        SwitchFilter(std::move(*other));
        parse_ = ReParse(record_.rawLines);
        tagLine = MatchTags(text, tagLengths_);
        generation = mapGeneration_;
      }
    }
    lastDatabase_ = *database;
  }

  const std::string& sr = filter_.codes.sr;
  // With any other sr, no line is parsed or kept.
  const bool collecting = sr == "0" || sr == "1" || sr == "2" || sr == "3";
  // The line that ends a record belongs to no record unless it is the tag
  // line that starts the next one (sr "2", "3"): the empty line of sr "0"
  // and "3" and the separator line of sr "1" are dropped.
  const bool dropped = ends && (sr == "0" || sr == "1" || (sr == "3" && !tagLine));
  const std::string_view trimmed = Trim(text);
  if (collecting && !dropped) {
    // The record limit counts the bytes of kept lines after preparation.
    recordBytes_ += line.size();
    if (recordBytes_ > kMaxImportRecordBytes)
      Stop("the record is larger than " + std::to_string(kMaxImportRecordBytes) + " bytes");
    // The tag-line test stands as made; the parse takes the map as it is now.
    if (tagLine && generation != mapGeneration_) MatchTags(text, tagLengths_);
    if (tagLine)
      ParseLine(text, tagLengths_, parse_);
    else if (!EndsRecord(trimmed) && !IsMarkerLine(trimmed))
      Continue(trimmed, prevChars_, parse_);
  }
  prevEmpty_ = trimmed.empty();
  prevChars_ = Utf8CodePointCount(trimmed);
  if (collecting && !dropped) {
    if (record_.rawLines.empty()) record_.line = fileLine;
    // line is moved only here, after the last use of text and trimmed.
    record_.rawLines.push_back(std::move(line));
  }
}

bool TaggedImport::ParseLine(std::string_view line, const std::vector<int>& lengths, ParseState& ps) {
  int longest = -1;
  // The longest match wins. With tags "A" and "AB" on "AB x", only the length-2 entries take the
  // value "x". Every entry sharing that length receives it, and the character length is turned
  // into a byte offset.
  for (const int length : lengths) longest = std::max(longest, length);
  if (longest < 0) return false;
  const std::string value(
      Trim(line.substr(std::min(line.size(), Utf8OffsetOfCodePoint(line, static_cast<std::size_t>(longest))))));
  ps.lastWritten.clear();
  for (std::size_t i = 0; i < map_.size(); ++i) {
    if (lengths[i] != longest) continue;
    const FieldMapEntry& entry = map_[i];
    bool isComplex = false;
    for (const ComplexKey& key : complex_) isComplex = isComplex || key.key == entry.tag;
    std::size_t at = ps.fields.size();
    for (std::size_t f = 0; f < ps.fields.size(); ++f) {
      const CollectedField& c = ps.fields[f];
      // Ordinary fields merge on tag and field, ignoring case. Complex fields merge on tag and
      // value, so a repeated complex value reuses its entry without appending.
      if (c.complex != isComplex || !SameIgnoringCase(c.tag, entry.tag)) continue;
      if (isComplex ? SameIgnoringCase(c.value, value) : SameIgnoringCase(c.field, entry.field)) {
        at = f;
        break;
      }
    }
    if (at == ps.fields.size()) {
      ps.fields.push_back({entry.tag, isComplex ? std::string(kComplexFieldMarker) : entry.field, value, isComplex});
    } else if (!isComplex && !value.empty()) {
      std::string& v = ps.fields[at].value;
      // For example, "Smith" then "Jones" give "Smith; Jones"; an empty earlier value simply takes
      // the new one.
      v += v.empty() ? value : "; " + value;
    }
    // A reused entry is recorded too, so continuation lines join the entry that already holds the
    // value.
    ps.lastWritten.emplace_back(at, entry.field);
  }
  return true;
}

void TaggedImport::Continue(std::string_view trimmed, std::size_t prevChars, ParseState& ps) {
  // A continuation before the record's first tag line has nothing to join.
  for (const auto& [index, field] : ps.lastWritten) {
    std::string& v = ps.fields[index].value;
    // These fields keep line breaks as CR LF and take empty lines as well.
    if (field == "Notes" || field == "Abstract" || field == "Document") {
      v += "\r\n";
      v += trimmed;
      continue;
    }
    // An empty line adds nothing to a value of one line.
    if (trimmed.empty()) continue;
    v.resize(TrimRight(v).size());
    const bool list = field == "Authors" || field == "Keywords";
    // For list fields, a previous line under 50 characters is taken as a whole item and joined
    // with "; ", otherwise with a space as wrapped text. For example, "AU Smith, J." then "Jones,
    // K." give "Smith, J.; Jones, K.".
    v += list && prevChars < 50 ? "; " : " ";
    v += trimmed;
  }
}

TaggedImport::ParseState TaggedImport::ReParse(const std::vector<std::string>& rawLines) {
  ParseState ps;
  std::size_t prevChars = 0;
  std::vector<int> lengths;
  for (const std::string& raw : rawLines) {
    const std::string_view line = Trim(raw);
    MatchTags(line, lengths);
    // Re-parsing runs no record-end test; only marker lines are kept out of the values.
    if (!ParseLine(line, lengths, ps) && !IsMarkerLine(line)) Continue(line, prevChars, ps);
    prevChars = Utf8CodePointCount(line);
  }
  return ps;
}

std::vector<CollectedField> TaggedImport::reParseRec(const std::vector<std::string>& rawLines) {
  return ReParse(rawLines).fields;
}

void TaggedImport::HandOver() {
  // A record that collected no field is not handed over or counted, but its lines and state are
  // cleared all the same.
  if (!parse_.fields.empty()) {
    record_.fields = std::move(parse_.fields);
    record_.filter = filter_.impType;
    record_.subFilter = sub_.refType;
    // The handler may make another sub-filter current and re-parse record_; whatever it leaves is
    // cleared below.
    handler_.HandleRecord(*this, record_);
    ++context_->result.recordsHandedOver;
  }
  record_ = {};
  parse_ = {};
  recordBytes_ = 0;
}

}  // namespace lumora::importexport
