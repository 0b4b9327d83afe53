#pragma once
// Page producers: a template text turned into a page line by line.
//
// TTambaDataProducer holds up to kMaxDataSources numbered data sources and
// replaces, in every line, field tags then custom tags, and ends the line
// with CR LF. TTambaProducer adds loop directives over the data sources and
// the server, request and response of the page.
//
// Reading: the template is read line by line (LF ends a line, a CR before
// it is dropped); reading stops after kMaxEmptyLines empty lines in a row,
// the last of them still produced.
//
// Field tags %name% (one line): from a "%", the next "%" closes the tag;
// none: the "%" is copied. Text between them with a blank: the first "%"
// is copied and the scan goes on after it. "%%" becomes nothing. A tag is
// resolved in this order, an empty value counting as not found:
//   1. data sources: the name URL-decoded; "ds.field" takes data source ds
//      (GetDSByName), a name without "." the first source 1, 2, ... with
//      that field (of an open dataset);
//   2. OnEntryField (the processor's special forms, request fields and its
//      entry handler);
//   3. "TIME" and "DATE" (exact case): the current time and date;
//   4. the text " ERROR: Field [" + name + "] not found ".
// Values from data fields and the error text are HTML-escaped (unless
// EscapeValues is off, for templates that produce no HTML); OnEntryField
// gives its text as it goes in (it escapes what it takes from data).
//
// Custom tags <#name p=v ...> (one line): from "<#" the first ">" closes
// the tag; none: "<#" is copied. Its trimmed text's first word is the
// name, the rest name=value pairs split at blanks. The tag is replaced by
// what OnHTMLTag gives (empty without one). TTambaDataProducer alone runs
// its whole output once more through this pass.
//
// Loop directives (TTambaProducer):
//   <!LOOPlabel DS=n&DIRECTION=REVERSE>first body line
//   ...body lines...
//   last body line<!ENDLOOPlabel>text after
// "<!LOOP" anywhere in a line (any case) starts one: the text before it is
// produced as a line; the directive runs to the first ">" (none:
// "Unterminated Loop Driective [rest]"); the label is its first word less
// "<!LOOP"; its parameters are the text after its first blank split at
// "&". The body runs to the line holding "<!ENDLOOP" + label (any case;
// its ">" missing: "Unterminated ENDLoop Driective [rest]"), whose text
// after ">" is produced as a line after the loop. A CR LF goes before and
// after the loop's output. DS selects the source (missing: " ERROR: DS not
// set in Loop Directive "; selecting nothing: no output); DIRECTION=REVERSE
// walks from the last record back. The body is produced once per record by
// these same rules, so loops nest (an inner loop needs its own label: an
// unlabelled "<!ENDLOOP" also matches "<!ENDLOOP2"). The loop moves the
// dataset's own cursor.
//
// Limits: loops nested deeper than kMaxLoopNesting and pages larger than
// kMaxPageBytes raise ETemplateError.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/format_settings.h"

namespace lumora {
class TDataSource;
class TDataSet;
}  // namespace lumora

namespace lumora::web {

class TTamba;
class TTambaRequest;
class TTambaResponse;

inline constexpr int kMaxDataSources = 12;
inline constexpr int kMaxEmptyLines = 25;
inline constexpr int kMaxLoopNesting = 16;
inline constexpr std::size_t kMaxPageBytes = 64u * 1024 * 1024;

class ETemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TTagKind { tgCustom, tgLink, tgImage, tgTable, tgImageMap, tgObject, tgEmbed };
using TTagParams = std::vector<std::pair<std::string, std::string>>;

// The kind of a custom tag's name (any case): LINK, IMAGE, TABLE, IMAGEMAP,
// OBJECT, EMBED, else custom.
TTagKind TagKindOf(std::string_view name);
// The value of a tag parameter by name without regard to case.
std::string TagParam(const TTagParams& params, std::string_view name);

class TTambaDataProducer {
 public:
  TTambaDataProducer();
  virtual ~TTambaDataProducer();
  TTambaDataProducer(const TTambaDataProducer&) = delete;
  TTambaDataProducer& operator=(const TTambaDataProducer&) = delete;

  using TEntryFieldEvent =
      std::function<void(TTambaDataProducer& sender, const std::string& name, std::string& replacement, bool& handled)>;
  using THTMLTagEvent = std::function<void(TTambaDataProducer& sender, TTagKind kind, const std::string& name,
                                           const TTagParams& params, std::string& replacement)>;
  TEntryFieldEvent OnEntryField;
  THTMLTagEvent OnHTMLTag;
  bool EscapeValues = true;
  // Pages past this many bytes raise ETemplateError.
  std::size_t MaxPageBytes = kMaxPageBytes;
  // The forms of DATE and TIME.
  sys::FormatSettings Formats;

  int TotalDS() const { return static_cast<int>(sources_.size()); }
  // False for none or past kMaxDataSources.
  bool AddDataSource(TDataSource* source);
  // Removes source number (1 to TotalDS; others do nothing); later ones
  // move down.
  void DelDataSource(int number);
  TDataSource* GetDSByNumber(int number) const;
  // A decimal text by number; other text the first source whose component
  // name equals it without regard to case.
  TDataSource* GetDSByName(std::string_view name) const;
  // The text of a field of an open source's dataset; false when missing or
  // empty.
  static bool FieldText(TDataSource* source, std::string_view field, std::string& value);

  // The page of a template text.
  std::string Content(std::string_view templateText);
  // HTML-escaped unless EscapeValues is off.
  std::string Escape(std::string_view text) const;
  // Whether a running loop walks set (so it must not be freed yet).
  bool IsWalking(const TDataSet* set) const;

 protected:
  virtual bool SupportsLoops() const { return false; }

 private:
  class TLineSource;
  class TTextLines;
  class TBodyLines;
  void ProduceLines(TLineSource& source, std::string& out, int depth);
  void ProduceLoop(const std::string& line, std::size_t at, TLineSource& source, std::string& out, int depth);
  void RunLoop(const std::string& parameters, const std::vector<std::string>& body, std::string& out, int depth);
  void AppendLine(std::string& out, const std::string& line);
  std::string FieldTags(const std::string& line);
  std::string CustomTags(const std::string& text);
  std::string ResolveFieldTag(const std::string& name);

  std::vector<TDataSource*> sources_;
  std::vector<const TDataSet*> walking_;  // the datasets of the running loops
};

class TTambaProducer : public TTambaDataProducer {
 public:
  TTamba* Server = nullptr;
  TTambaRequest* Request = nullptr;
  TTambaResponse* Response = nullptr;

 protected:
  bool SupportsLoops() const override { return true; }
};

}  // namespace lumora::web
