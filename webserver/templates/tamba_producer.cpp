/*
 * Expands a template line by line: each line has its %field% tags replaced, then its <#tag> custom
 * tags, and is appended with CR LF under the MaxPageBytes cap. When loops are supported, a
 * <!LOOPlabel ...> line collects a body up to its matching <!ENDLOOPlabel>, and RunLoop replays it
 * once per record of the named source, recursing for nested loops. Data sources sit in a 1-based
 * list that field tags, loops and the page processor address by number or name. walking_ holds the
 * datasets under running loops, so a removal can be deferred.
 */
#include "webserver/templates/tamba_producer.h"

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/text.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "webserver/url_text.h"
#include "platform/sys/html_escape.h"

namespace lumora::web {

namespace {

constexpr std::string_view kTemplateCrLf = "\r\n";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first place of what in text without regard to (ASCII) case.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
  if (what.size() > text.size()) return std::string_view::npos;
  // Case folding is ASCII only, and an empty what matches at from.
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && Upper(text[i + k]) == Upper(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FindNoCase(a, b) == 0;
}

// Parses at most nine digits into value, so GetDSByName treats longer or non-digit text as a name.
bool IsNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

TTagKind TagKindOf(std::string_view name) {
  static const std::pair<const char*, TTagKind> kKinds[] = {
      {"LINK", TTagKind::tgLink},         {"IMAGE", TTagKind::tgImage},   {"TABLE", TTagKind::tgTable},
      {"IMAGEMAP", TTagKind::tgImageMap}, {"OBJECT", TTagKind::tgObject}, {"EMBED", TTagKind::tgEmbed}};
  for (const auto& [text, kind] : kKinds) {
    if (SameNoCase(name, text)) return kind;
  }
  return TTagKind::tgCustom;
}

// The first parameter of that name wins, in any case. An absent parameter gives empty text, so it
// looks the same to callers as an empty value.
std::string TagParam(const TTagParams& params, std::string_view name) {
  for (const auto& [n, v] : params) {
    if (SameNoCase(n, name)) return v;
  }
  return {};
}

// Lines of a template or of a loop body, one at a time.
class TTambaDataProducer::TLineSource {
 public:
  virtual ~TLineSource() = default;
  virtual bool Next(std::string& line) = 0;
};

// The template's lines; reading ends after kMaxEmptyLines empty ones in a
// row.
class TTambaDataProducer::TTextLines : public TLineSource {
 public:
  explicit TTextLines(std::string_view text) : text_(text) {}
  bool Next(std::string& line) override {
    // After kMaxEmptyLines consecutive empty lines the rest of the template is not read. A final
    // LF adds no extra empty line, because pos_ then reaches the size.
    if (pos_ >= text_.size() || emptyRun_ >= kMaxEmptyLines) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view slice = text_.substr(pos_, end - pos_);
    if (!slice.empty() && slice.back() == '\r') slice.remove_suffix(1);
    pos_ = end + 1;
    line.assign(slice);
    emptyRun_ = line.empty() ? emptyRun_ + 1 : 0;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int emptyRun_ = 0;
};

class TTambaDataProducer::TBodyLines : public TLineSource {
 public:
  explicit TBodyLines(const std::vector<std::string>& lines) : lines_(lines) {}
  bool Next(std::string& line) override {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }

 private:
  // Refers to the body vector owned by ProduceLoop; each replay of a loop builds a new TBodyLines
  // over the same vector.
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

TTambaDataProducer::TTambaDataProducer() = default;
TTambaDataProducer::~TTambaDataProducer() = default;

bool TTambaDataProducer::AddDataSource(TDataSource* source) {
  // Refuses a null source, or any source once kMaxDataSources are registered; the caller then
  // still owns the refused source.
  if (source == nullptr || TotalDS() >= kMaxDataSources) return false;
  sources_.push_back(source);
  return true;
}

void TTambaDataProducer::DelDataSource(int number) {
  // Out-of-range numbers are ignored, and later sources move down one place.
  if (number >= 1 && number <= TotalDS()) sources_.erase(sources_.begin() + (number - 1));
}

TDataSource* TTambaDataProducer::GetDSByNumber(int number) const {
  return number >= 1 && number <= TotalDS() ? sources_[static_cast<std::size_t>(number - 1)] : nullptr;
}

TDataSource* TTambaDataProducer::GetDSByName(std::string_view name) const {
  int number = 0;
  // A numeric name is always a position, so a source whose name is "2" cannot be found by that
  // name.
  if (IsNumber(name, number)) return GetDSByNumber(number);
  for (TDataSource* source : sources_) {
    if (SameNameText(source->Name(), name)) return source;
  }
  return nullptr;
}

bool TTambaDataProducer::FieldText(TDataSource* source, std::string_view field, std::string& value) {
  if (source == nullptr || source->DataSet() == nullptr || !source->DataSet()->Active()) return false;
  const TField* f = source->DataSet()->FindField(field);
  if (f == nullptr) return false;
  value = f->AsString();
  // Empty field text reports false, so callers treat an empty field as not found and go on
  // searching.
  return !value.empty();
}

bool TTambaDataProducer::IsWalking(const TDataSet* set) const {
  for (const TDataSet* walked : walking_) {
    if (walked == set) return true;
  }
  return false;
}

std::string TTambaDataProducer::Escape(std::string_view text) const {
  return EscapeValues ? sys::EscapeHtml(text) : std::string(text);
}

std::string TTambaDataProducer::Content(std::string_view templateText) {
  std::string out;
  TTextLines lines(templateText);
  ProduceLines(lines, out, 0);
  // The plain producer's own tag pass over the whole page.
  if (!SupportsLoops()) out = CustomTags(out);
  return out;
}

void TTambaDataProducer::AppendLine(std::string& out, const std::string& line) {
  out += CustomTags(FieldTags(line));
  out += kTemplateCrLf;
  // Checked after appending, so the page may exceed the limit by one line before the exception.
  if (out.size() > MaxPageBytes) {
    throw ETemplateError("The page is larger than " + std::to_string(MaxPageBytes) + " bytes");
  }
}

void TTambaDataProducer::ProduceLines(TLineSource& source, std::string& out, int depth) {
  std::string line;
  while (source.Next(line)) {
    const std::size_t at = SupportsLoops() ? FindNoCase(line, "<!LOOP") : std::string::npos;
    if (at == std::string::npos) {
      AppendLine(out, line);
    } else {
      ProduceLoop(line, at, source, out, depth);
    }
  }
}

void TTambaDataProducer::ProduceLoop(const std::string& line, std::size_t at, TLineSource& source,
                                     std::string& out, int depth) {
  AppendLine(out, line.substr(0, at));
  const std::size_t close = line.find('>', at);
  if (close == std::string::npos) throw ETemplateError("Unterminated Loop Driective [" + line.substr(at) + "]");
  const std::string directive = line.substr(at, close - at);
  const std::size_t blank = directive.find(' ');
  // The label runs from after the six characters of "<!LOOP" to the first blank: "<!LOOP2 DS=1"
  // gives label "2" and parameters "DS=1". An unlabelled loop ends at the first "<!ENDLOOP" of any
  // label.
  const std::string label = directive.substr(6, blank == std::string::npos ? std::string::npos : blank - 6);
  const std::string parameters = blank == std::string::npos ? std::string() : directive.substr(blank + 1);

  std::vector<std::string> body{line.substr(close + 1)};
  const std::string marker = "<!ENDLOOP" + label;
  std::string next, after;
  bool ended = false;
  while (source.Next(next)) {
    const std::size_t m = FindNoCase(next, marker);
    if (m == std::string::npos) {
      body.push_back(next);
      continue;
    }
    body.push_back(next.substr(0, m));
    const std::size_t end = next.find('>', m);
    if (end == std::string::npos) throw ETemplateError("Unterminated ENDLoop Driective [" + next.substr(m) + "]");
    after = next.substr(end + 1);
    ended = true;
    break;
  }
  // The loop's output is framed by CR LF pairs. Without an end marker, the body runs to the end of
  // the template.
  out += kTemplateCrLf;
  RunLoop(parameters, body, out, depth + 1);
  out += kTemplateCrLf;
  // A template that ends inside the body ends after the loop.
  if (ended) AppendLine(out, after);
}

void TTambaDataProducer::RunLoop(const std::string& parameters, const std::vector<std::string>& body,
                                 std::string& out, int depth) {
  if (depth > kMaxLoopNesting) throw ETemplateError("Loop directives are nested deeper than 16");
  std::string ds, direction;
  bool hasDS = false;
  std::size_t start = 0;
  // Parameters are '&'-separated name=value pairs trimmed of blanks and tabs, and unknown names
  // are ignored. The first DS wins and the last DIRECTION wins, so "DS=orders & DIRECTION=reverse"
  // walks source orders from last to first.
  while (start <= parameters.size()) {
    std::size_t end = parameters.find('&', start);
    if (end == std::string::npos) end = parameters.size();
    const std::string_view pair = text::TrimmedOf(std::string_view(parameters).substr(start, end - start), " \t");
    const std::size_t eq = pair.find('=');
    const std::string_view name = text::TrimmedOf(pair.substr(0, eq), " \t");
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : text::TrimmedOf(pair.substr(eq + 1), " \t");
    if (SameNoCase(name, "DS") && !hasDS) {
      hasDS = true;
      ds = value;
    } else if (SameNoCase(name, "DIRECTION")) {
      direction = value;
    }
    start = end + 1;
  }
  if (!hasDS) throw ETemplateError(" ERROR: DS not set in Loop Directive ");
  TDataSource* source = GetDSByName(ds);
  TDataSet* set = source != nullptr ? source->DataSet() : nullptr;
  // A missing, dataset-less or closed source produces no body lines and no error.
  if (set == nullptr || !set->Active()) return;
  // While the loop runs, a DELQUERY in its body leaves the dataset to the
  // end of the page instead of freeing it under the loop.
  struct TWalk {
    // The guard pops walking_ even when a body line throws, keeping the list matched to the loops
    // actually running.
    std::vector<const TDataSet*>& list;
    ~TWalk() { list.pop_back(); }
  } walk{walking_};
  walking_.push_back(set);
  if (SameNoCase(direction, "REVERSE")) {
    // The cursor is moved record by record and not restored afterwards. Tags in the body read the
    // current record.
    for (set->Last(); !set->Bof(); set->Prior()) {
      TBodyLines lines(body);
      ProduceLines(lines, out, depth);
    }
  } else {
    for (set->First(); !set->Eof(); set->Next()) {
      TBodyLines lines(body);
      ProduceLines(lines, out, depth);
    }
  }
}

std::string TTambaDataProducer::FieldTags(const std::string& line) {
  // A '%' with no closing '%', or with a blank before the next one, is copied literally: "50% off"
  // stays unchanged, "%Name%" is resolved, and "%%" produces nothing.
  if (line.find('%') == std::string::npos) return line;
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t open = line.find('%', i);
    if (open == std::string::npos) {
      out.append(line, i, std::string::npos);
      break;
    }
    out.append(line, i, open - i);
    const std::size_t close = line.find('%', open + 1);
    const std::string_view inner =
        close == std::string::npos ? std::string_view() : std::string_view(line).substr(open + 1, close - open - 1);
    if (close == std::string::npos || inner.find(' ') != std::string_view::npos) {
      out += '%';
      i = open + 1;
      continue;
    }
    const std::string name(text::TrimmedOf(inner, " \t"));
    if (!name.empty()) out += ResolveFieldTag(name);
    i = close + 1;
  }
  return out;
}

std::string TTambaDataProducer::ResolveFieldTag(const std::string& name) {
  // 1. Data sources.
  const std::string decoded = UrlDecode(name);
  std::string value;
  const std::size_t dot = decoded.find('.');
  if (dot != std::string::npos) {
    // "orders.total" reads field total of the source named orders, or numbered if digits. A dotted
    // name that fails there is not searched in other sources.
    if (FieldText(GetDSByName(decoded.substr(0, dot)), std::string_view(decoded).substr(dot + 1), value)) {
      return Escape(value);
    }
  } else {
    // Undotted names search sources from first to last here, while the processor's "#field" form
    // searches from the last.
    for (TDataSource* source : sources_) {
      if (FieldText(source, decoded, value)) return Escape(value);
    }
  }
  // 2. The entry event.
  if (OnEntryField) {
    std::string replacement;
    bool handled = false;
    OnEntryField(*this, name, replacement, handled);
    if (handled && !replacement.empty()) return replacement;
  }
  // 3. The current time and date.
  if (name == "TIME") return Escape(Formats.FormatDateTime("tt", sys::DefaultClock().Now()));
  if (name == "DATE") return Escape(Formats.FormatDateTime("ddddd", sys::DefaultClock().Now()));
  return Escape(" ERROR: Field [" + name + "] not found ");
}

std::string TTambaDataProducer::CustomTags(const std::string& text) {
  if (text.find("<#") == std::string::npos) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("<#", i);
    if (open == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, open - i);
    const std::size_t close = text.find('>', open + 2);
    // A tag never spans lines: the whole page's pass stops at a line end.
    const std::size_t eol = text.find('\n', open + 2);
    // An unclosed "<#", or one whose '>' lies beyond a line end, is kept as literal text.
    if (close == std::string::npos || (eol != std::string::npos && eol < close)) {
      out += "<#";
      i = open + 2;
      continue;
    }
    const std::string_view tag = text::TrimmedOf(std::string_view(text).substr(open + 2, close - open - 2), " \t");
    const std::size_t blank = tag.find(' ');
    const std::string name(tag.substr(0, blank));
    TTagParams params;
    // Words split on single blanks, so values cannot hold blanks. A word without '=' gets an empty
    // value, and enclosing double quotes are removed, so Action="ADDQUERY" gives ADDQUERY.
    std::string_view rest = blank == std::string_view::npos ? std::string_view() : tag.substr(blank + 1);
    while (!rest.empty()) {
      const std::size_t next = rest.find(' ');
      const std::string_view word = rest.substr(0, next);
      if (!word.empty()) {
        const std::size_t eq = word.find('=');
        std::string_view value = eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        params.emplace_back(std::string(word.substr(0, eq)), std::string(value));
      }
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    std::string replacement;
    // Without OnHTMLTag every custom tag is dropped from the output.
    if (OnHTMLTag) OnHTMLTag(*this, TagKindOf(name), name, params, replacement);
    out += replacement;
    i = close + 1;
  }
  return out;
}

}  // namespace lumora::web
