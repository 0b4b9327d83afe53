#pragma once
// The tables of a full-text index, set up the way the tests and the
// benchmarks need them: a text table "bib" with the primary key Ref_ID and
// the given fields, filled record by record, its index built by TkxMake
// into "wb_bib", and engines (searchers, updaters) wired to both tables
// through links held here.
//
//   TkxIndexTables tables(dir, {{"Title", ftString, 120}});
//   tables.Append(1, {"alpha beta"});
//   tables.Build();               // "the" is a stop word unless told
//   TkxSearch search;
//   tables.Attach(search);        // its own cache, text and words links
//   ...                           // the destructor detaches and closes
//
// The text table is a TkxMolvexTable, which only calls an updater once one
// is assigned, so one set-up serves searches and real-time updates alike.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/fields/field_type.h"

namespace molvex {
class TMolvexTable;
}

namespace lumora::fulltext {

class TkxCache;
class TkxEngine;
class TkxMake;
class TkxMakeWordsMolvexLink;
class TkxMolvexTable;
class TkxTextMolvexLink;
class TkxWordsMolvexLink;

struct TkxTextField {
  std::string Name;
  TFieldType Type = TFieldType::ftString;
  int Size = 0;
};

// What a build may change before TkxMake runs.
using TkxBuildSetup = std::function<void(TkxMake& make, TkxMakeWordsMolvexLink& words)>;

class TkxIndexTables {
 public:
  // Creates and opens bib in folder with Ref_ID (integer, primary) and the
  // fields. All of them are indexed unless Build is told otherwise.
  TkxIndexTables(std::string folder, std::vector<TkxTextField> fields);
  ~TkxIndexTables();
  TkxIndexTables(const TkxIndexTables&) = delete;
  TkxIndexTables& operator=(const TkxIndexTables&) = delete;

  TkxMolvexTable& Text() { return *text_; }
  molvex::TMolvexTable& Words() { return *words_; }
  const std::string& Folder() const { return folder_; }

  // Appends one record, the values in the order of the fields; an empty
  // value leaves its field null, missing values too.
  void Append(int id, const std::vector<std::string>& values);
  // Locates the record and sets its fields as Append does (an empty value
  // clears its field), then posts, or cancels when post is false. False
  // when there is no such record.
  bool Edit(int id, const std::vector<std::string>& values, bool post = true);
  bool Delete(int id);

  // Builds the index over the fields into wb_bib with a cache of its own.
  // omit: the stop words ("the" unless told); setup runs just before
  // Execute.
  void Build(const std::vector<std::string>& omit = {"the"}, const TkxBuildSetup& setup = {});

  // Wires the engine to the tables through links of its own and a cache of
  // its own, or the given one (an updater and a searcher that must see its
  // changes share a cache, as in the program). Detach undoes it; the
  // destructor detaches what is still attached.
  void Attach(TkxEngine& engine, TkxCache* sharedCache = nullptr);
  void Detach(TkxEngine& engine);
  TkxCache& CacheOf(const TkxEngine& engine);
  TkxTextMolvexLink& TextLinkOf(const TkxEngine& engine);
  TkxWordsMolvexLink& WordsLinkOf(const TkxEngine& engine);

 private:
  struct TWiring;
  TWiring& WiringOf(const TkxEngine& engine);

  std::string folder_;
  std::vector<TkxTextField> fields_;
  std::unique_ptr<TkxMolvexTable> text_;
  std::unique_ptr<molvex::TMolvexTable> words_;
  std::vector<std::unique_ptr<TWiring>> wirings_;
};

}  // namespace lumora::fulltext
