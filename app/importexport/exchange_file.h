#pragma once
// Exchange files of import filters (.lif) and output styles (.lsf): one
// codec, parameterised by the format's words.
//
// Three layers:
//   1. plain lines (CR LF), for each exported head row:
//        <head begin>
//        one line per head field in table order (empty line for empty)
//        per sub row: <sub begin>, one line per field, <sub end>
//        <head end>
//   2. every non-empty line through the keyless byte substitution
//      (core::myEncrypt); empty lines stay empty
//   3. uuencoded under the work name (uuencode.h)
//
// Reading undoes 3 and 2 in memory (each non-empty line unscrambled, read
// as Windows-1252 when it is not UTF-8, and trimmed of blanks and control
// characters) and drives this state machine (head: in header; sub: in a
// sub row; skip: this head row is not stored; hp, sp: field positions):
//   <head begin>   a new head row; head, hp 0, skip off
//   <sub begin>    in the header: the overwrite test (below); unless skip, a
//                  new sub row; head off, sub on. After the header: a new
//                  sub row unless skip
//   <sub end>      sp 0; unless skip the sub row is stored; sub off
//   <head end>     in the header (no sub rows): the overwrite test; hp 0
//   other          fills the field at hp (or sp) when it exists
// The overwrite test: when a head row of the new name exists, ask; No skips
// this head row and its sub rows, Yes deletes the old rows first; then the
// new head row is stored. A head row still in its header when the data ends
// gets the test too.
//
// The copy command ("BaseOn") builds the same lines in memory from the
// stored rows and reads them back without trimming or question; the name of
// the copied row goes into Based_on.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/row_store.h"
#include "app/importexport/uuencode.h"

namespace lumora::importexport {

struct ExchangeFormat {
  std::string_view headBegin, subBegin, subEnd, headEnd;
  std::string_view workName;        // the name on the "begin" line
  std::string_view questionPrefix;  // the overwrite question around the name
  std::string_view questionSuffix;
  std::string_view existsPrefix;  // the copy's refusal of a taken name
  std::string_view existsSuffix;
  std::string_view kind;  // "import filter", "style": in messages
  // Head positions beyond 0 whose values the copy command copies.
  std::vector<std::size_t> copiedHeadFields;
  // Styles: a sub line for this position or later that ends in ";" gets
  // back the blank that trimming took; 0 for none.
  std::size_t listBlankFrom = 0;
  // Filters: old field maps separated by "/" are read as "/\".
  bool convertFieldMap = false;
  // Styles: Cite_note follows the copy's name ("T" for a note style).
  bool citeNoteFollowsName = false;
};

const ExchangeFormat& FilterExchangeFormat();
const ExchangeFormat& StyleExchangeFormat();

// The overwrite question: true for Yes.
using OverwriteQuestion = std::function<bool(const std::string& question)>;

// The plain layer of the named head rows, in the order given. Raises
// ExchangeFileError for a name the store does not hold, and, naming the row
// and field, for a value that cannot travel: one holding a byte that the
// substitution turns into a line break, or one that reads as a marker line.
std::vector<std::string> ExchangePlainLines(const ExchangeFormat& format, RowGroupStore& store,
                                            const std::vector<std::string>& names);

// The plain layer of rows held outside a store (fields in the given
// orders), with the same checks.
std::vector<std::string> ExchangePlainLinesOf(const ExchangeFormat& format, const std::vector<std::string>& headFields,
                                              const std::vector<std::string>& subFields,
                                              const std::vector<RowGroup>& groups);

// Lines joined with CR LF, each followed by one.
std::string JoinCrLf(const std::vector<std::string>& lines);

// The file bytes of plain lines: scrambled and uuencoded.
std::string EncodeExchangeFile(const ExchangeFormat& format, const std::vector<std::string>& plainLines);

// The plain lines of a file's bytes, as the reader sees them (uudecoded,
// unscrambled, converted and trimmed). Raises ExchangeFileError.
std::vector<std::string> DecodeExchangeFile(std::string_view bytes, std::string_view path);

struct ImportOutcome {
  std::vector<std::string> stored;   // head names stored, in file order
  std::vector<std::string> skipped;  // head names the answer No skipped
};

// Runs the state machine over decoded lines into the store. Engine errors of
// the store end the run; what was stored before stays stored, and a head
// row that "Yes" was replacing gets its old rows back.
ImportOutcome ImportExchangeLines(const ExchangeFormat& format, RowGroupStore& store,
                                  const std::vector<std::string>& lines, const OverwriteQuestion& ask);

// Decodes and imports a file's bytes.
ImportOutcome ImportExchangeFile(const ExchangeFormat& format, RowGroupStore& store, std::string_view bytes,
                                 std::string_view path, const OverwriteQuestion& ask);

// Copies the head row source with its sub rows under newName. An empty name
// does nothing (false). A taken name is refused before anything is written
// ("An import filter named "<name>" already exists."), as is a source that
// does not exist.
bool BaseOn(const ExchangeFormat& format, RowGroupStore& store, std::string_view source, std::string_view newName);

}  // namespace lumora::importexport
