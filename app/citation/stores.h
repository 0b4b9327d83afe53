#pragma once
// What the citation engine reads and asks, as small interfaces, so that the
// engine is built and tested without the data module. The desktop program
// and the web server bind them to their tables; memory_stores.h holds the
// in-memory forms that tests and the command-line tools use.

#include <optional>
#include <string>
#include <string_view>

namespace lumora::citation {

struct FormatRow;

// The output styles: the rows of table "format" in key order (Journal_abbr,
// Ref_type), with one current row, the sub-style being applied.
class StyleStore {
 public:
  virtual ~StyleStore();
  // Makes the style's first row in key order current; false (the current
  // row left as it is) when the style has no rows.
  virtual bool FindStyle(std::string_view style) = 0;
  // Makes the row (style, refType) current, exact match on both; false (the
  // current row left as it is) when it does not exist.
  virtual bool FindRow(std::string_view style, std::string_view refType) = 0;
  // Leaves no row current.
  virtual void ClearCurrent() = 0;
  // The current row; nullptr when none is current.
  virtual const FormatRow* Current() const = 0;
  // The engine's working lists came into use (the table is opened when it
  // is closed) or were released (the table may close).
  virtual void Open() = 0;
  virtual void Close() = 0;
};

// The references (table bib) with one current record, the reference being
// formatted.
class ReferenceStore {
 public:
  virtual ~ReferenceStore();
  // Makes the reference with this Ref_ID current; false (the current record
  // left as it is) when there is none.
  virtual bool Locate(long long refId) = 0;
  // The Ref_ID of the current record; 0 when none is current.
  virtual long long CurrentRefId() const = 0;
  // A field of the current record by name (without regard to case) as text;
  // empty for an empty or unknown field, or when no record is current.
  virtual std::string Field(std::string_view name) const = 0;
};

// Table "journal_name": a journal's full and abbreviated names, found by the
// name as entered.
struct JournalName {
  std::string full;
  std::string abbreviation;
  bool operator==(const JournalName&) const = default;
};

class JournalNameStore {
 public:
  virtual ~JournalNameStore();
  virtual std::optional<JournalName> Find(std::string_view original) const = 0;
  // As StyleStore::Open and Close.
  virtual void Open() = 0;
  virtual void Close() = 0;
};

// The settings table "ini" of the global database. An absent key and an
// empty value differ.
class SettingsStore {
 public:
  virtual ~SettingsStore();
  // The value of key (found without regard to case), or none.
  virtual std::optional<std::string> Read(std::string_view key) const = 0;
};

// Resolves a natural citation (a key of words) to a Ref_ID: the references
// window's text search and choice window in the desktop program. Given the
// key, the citation from the current piece on, and the paragraph text; 0
// when nothing matched or nothing was chosen.
class NatCitResolver {
 public:
  virtual ~NatCitResolver();
  virtual long long natCitGetRefID(const std::string& key, const std::string& citationText,
                                   const std::string& paragraphText) = 0;
};

// The open-window registry of the desktop program's main frame
// (OpenFormNames): the names of the windows that exist, matched exactly.
class OpenWindows {
 public:
  virtual ~OpenWindows();
  virtual bool Contains(std::string_view name) const = 0;
};

// The engine's questions to the user.
enum class PromptAnswer { Yes, No, YesToAll };

class Prompter {
 public:
  virtual ~Prompter();
  // A warning with the buttons Yes, No and Yes to All.
  virtual PromptAnswer AskYesNoYesToAll(const std::string& text) = 0;
  // A question with the buttons Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
};

}  // namespace lumora::citation
