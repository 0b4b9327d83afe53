/*
 * Owns two Molvex tables in one folder, the text table "bib" keyed by Ref_ID and the words table
 * "wb_bib", and connects full-text engines to them. The constructor creates and opens the text
 * table but only names the words table, which Build fills through a TkxMake with builder links.
 * Attach gives each engine a TWiring (its own links plus its own or a shared cache), held in
 * wirings_ until Detach or the destructor unhooks the engine and the links. WiringOf and the
 * accessors built on it throw for an engine that is not attached.
 */
#include "fulltext/oracle/kx_index_tables.h"

#include <algorithm>
#include <stdexcept>

#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/strings.h"
#include "platform/data/variant.h"

namespace lumora::fulltext {

// Cache points into OwnCache by default; each TWiring is held by unique_ptr, so that address stays
// valid while wirings_ grows.
struct TkxIndexTables::TWiring {
  TkxEngine* Engine = nullptr;
  TkxCache OwnCache;
  TkxCache* Cache = &OwnCache;
  TkxTextMolvexLink TextLink;
  TkxWordsMolvexLink WordsLink;
};

TkxIndexTables::TkxIndexTables(std::string folder, std::vector<TkxTextField> fields)
    : folder_(std::move(folder)), fields_(std::move(fields)) {
  text_ = std::make_unique<TkxMolvexTable>();
  text_->SetDatabaseName(folder_);
  text_->SetTableName("bib");
  // Ref_ID is a required integer and the primary unique index, which Locate in Edit and Delete
  // relies on.
  text_->FieldDefs().Add("Ref_ID", TFieldType::ftInteger, 0, true);
  for (const TkxTextField& f : fields_) text_->FieldDefs().Add(f.Name, f.Type, f.Size);
  text_->IndexDefs().Add("", "Ref_ID", ixPrimary | ixUnique);
  text_->CreateTable();
  text_->Open();
  words_ = std::make_unique<molvex::TMolvexTable>();
  words_->SetDatabaseName(folder_);
  words_->SetTableName("wb_bib");
}

TkxIndexTables::~TkxIndexTables() {
  // The updater is cleared first, then each Detach removes the last wiring, so the loop ends once
  // every engine is unhooked.
  if (text_) text_->SetUpdater(nullptr);
  while (!wirings_.empty()) Detach(*wirings_.back()->Engine);
  words_.reset();
  text_.reset();
  // Tests and benchmarks hold one set of tables at a time.
  molvex::Sessions().DeactivateAll();
}

void TkxIndexTables::Append(int id, const std::vector<std::string>& values) {
  text_->Append();
  text_->FieldByName("Ref_ID")->SetAsInteger(id);
  // Values match fields by position and extras on either side are ignored; an empty value leaves
  // the field unset.
  for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
    if (!values[i].empty()) text_->FieldByName(fields_[i].Name)->SetAsString(values[i]);
  text_->Post();
}

// Returns false with no change when the id is not found. An empty value clears the field, and post
// false cancels the edit instead of saving it.
bool TkxIndexTables::Edit(int id, const std::vector<std::string>& values, bool post) {
  if (!text_->Locate("Ref_ID", Variant(id), 0)) return false;
  text_->Edit();
  for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
    TField* field = text_->FieldByName(fields_[i].Name);
    if (values[i].empty())
      field->Clear();
    else
      field->SetAsString(values[i]);
  }
  if (post)
    text_->Post();
  else
    text_->Cancel();
  return true;
}

bool TkxIndexTables::Delete(int id) {
  if (!text_->Locate("Ref_ID", Variant(id), 0)) return false;
  text_->Delete();
  return true;
}

// The build uses its own cache, builder links and TkxMake, all local to the call, with the given
// words as the omit list.
void TkxIndexTables::Build(const std::vector<std::string>& omit, const TkxBuildSetup& setup) {
  TkxCache cache;
  TkxMakeTextMolvexLink textLink;
  TkxMakeWordsMolvexLink wordsLink;
  TkxMake make;
  textLink.SetMolvexTable(text_.get());
  for (const TkxTextField& f : fields_) textLink.FieldNames().Add(f.Name);
  textLink.SetIndexFieldName("Ref_ID");
  wordsLink.SetMolvexTable(words_.get());
  TStringList stopWords;
  for (const std::string& w : omit) stopWords.Add(w);
  make.SetOmitList(stopWords);
  make.SetCache(&cache);
  make.SetTextLink(&textLink);
  make.SetWordsLink(&wordsLink);
  struct TUnwire {
    TkxMake& make;
    TkxMakeWordsMolvexLink& words;
    ~TUnwire() {
      make.SetCache(nullptr);
      make.SetTextLink(nullptr);
      make.SetWordsLink(nullptr);
      words.SetMolvexTable(nullptr);
    }
  } unwire{make, wordsLink};
  // The setup hook sees the fully wired make and words link before Execute, so it can adjust
  // settings such as field sizes.
  if (setup) setup(make, wordsLink);
  make.Execute();
}

void TkxIndexTables::Attach(TkxEngine& engine, TkxCache* sharedCache) {
  auto wiring = std::make_unique<TWiring>();
  wiring->Engine = &engine;
  // A shared cache stays owned by the caller and must outlive the wiring.
  if (sharedCache != nullptr) wiring->Cache = sharedCache;
  wiring->TextLink.SetMolvexTable(text_.get());
  wiring->WordsLink.SetMolvexTable(words_.get());
  engine.SetCache(wiring->Cache);
  engine.SetTextLink(&wiring->TextLink);
  engine.SetWordsLink(&wiring->WordsLink);
  wirings_.push_back(std::move(wiring));
}

void TkxIndexTables::Detach(TkxEngine& engine) {
  auto at = std::find_if(wirings_.begin(), wirings_.end(), [&](const auto& w) { return w->Engine == &engine; });
  // An engine that is not attached is ignored.
  if (at == wirings_.end()) return;
  engine.SetCache(nullptr);
  engine.SetTextLink(nullptr);
  engine.SetWordsLink(nullptr);
  (*at)->WordsLink.SetMolvexTable(nullptr);
  (*at)->TextLink.SetMolvexTable(nullptr);
  wirings_.erase(at);
}

TkxIndexTables::TWiring& TkxIndexTables::WiringOf(const TkxEngine& engine) {
  for (auto& w : wirings_)
    if (w->Engine == &engine) return *w;
  throw std::logic_error("engine not attached to these tables");
}

TkxCache& TkxIndexTables::CacheOf(const TkxEngine& engine) { return *WiringOf(engine).Cache; }
TkxTextMolvexLink& TkxIndexTables::TextLinkOf(const TkxEngine& engine) { return WiringOf(engine).TextLink; }
TkxWordsMolvexLink& TkxIndexTables::WordsLinkOf(const TkxEngine& engine) { return WiringOf(engine).WordsLink; }

}  // namespace lumora::fulltext
