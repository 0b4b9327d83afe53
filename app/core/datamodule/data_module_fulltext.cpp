// The full-text sets of references ("_bib", table bib, words table
// wb_<database>) and notes ("_note", table note, wn_<database>), the field
// feeds of their text links, the index rebuilds and the post that rebuilds
// a damaged index.
//
// Per set:
// | component                  | role                                           |
// |----------------------------|------------------------------------------------|
// | Table_words_*              | the words table in index/ of the instance root |
// | kxCache_*                  | the word cache, shared by builder, updater and |
// |                            | searcher, so a search sees delayed updates     |
// | kxMake_*                   | the builder, with its text and words links and |
// |                            | its progress controller                        |
// | kxUpdate_*                 | the real-time updater (delayed writes) of the  |
// |                            | indexed tables                                 |
// | kxSearch_*                 | the searcher (smart logic), links of its own   |
// | kxMatchMaker_*             | hits into match_bib / match_note, rank "Rank"  |
//
// A builder and the engines that read the same words table each have links
// of their own: a words link remembers whether its engine read the stored
// settings, so links are never shared between engines.

#include <string>

#include "app/core/datamodule/data_module.h"
#include "app/core/datamodule/fulltext_sets.h"
#include "app/core/settings.h"
#include "engine/components/molvex_table.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/container_error.h"
#include "fulltext/kx_error.h"
#include "fulltext/kx_make.h"
#include "fulltext/links/text_links.h"
#include "fulltext/links/words_links.h"
#include "fulltext/progress/kx_progress.h"
#include "fulltext/search/logic_search.h"
#include "fulltext/search/match_maker.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/update/kx_molvex_table.h"
#include "fulltext/update/kx_update.h"
#include "platform/data/fields/field.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

using namespace lumora::fulltext;

namespace {

constexpr const char* kRemoteIndexQuestion =
    "Creating search index for remote database will be extremely slow. Click Yes button to start and wait. "
    "Click No button to work without search index.";
constexpr const char* kRebuildMessage = "The search index table needs to be rebuilt.";

// The components of one set, made and wired.
struct SetParts {
  molvex::TMolvexTable*& Words;
  TkxCache*& Cache;
  TkxMake*& Make;
  TkxMakeTextMolvexLink*& MakeText;
  TkxMakeWordsMolvexLink*& MakeWords;
  TkxProgressDialog*& Progress;
  TkxUpdate*& Update;
  TkxTextMolvexLink*& UpdateText;
  TkxWordsMolvexLink*& UpdateWords;
  TkxSearch*& Search;
  TkxTextMolvexLink*& SearchText;
  TkxWordsMolvexLink*& SearchWords;
  TkxMatchMaker*& Matches;
};

template <typename T>
T* Make(TComponent* owner, const std::string& name) {
  auto* component = new T(owner);
  component->SetName(name);
  return component;
}

void BuildSet(TComponent* owner, const std::string& suffix, SetParts p, TkxMolvexTable* text,
              molvex::TMolvexTable* matchTable, const std::string& delims,
              const TProcessFieldEvent& processField, const TIndexValueEvent& minIndex) {
  p.Words = Make<molvex::TMolvexTable>(owner, "Table_words" + suffix);
  p.Cache = Make<TkxCache>(owner, "kxCache" + suffix);
  p.Cache->SetMemoryLimit(1000);
  p.Cache->SetAltMemMgr(true);

  p.MakeText = Make<TkxMakeTextMolvexLink>(owner, "kxMakeTextTableLink" + suffix);
  p.MakeText->SetMolvexTable(text);
  p.MakeText->OnProcessField = processField;
  p.MakeText->OnMinIndex = minIndex;
  p.MakeWords = Make<TkxMakeWordsMolvexLink>(owner, "kxMakeWordsTableLink" + suffix);
  p.MakeWords->SetMolvexTable(p.Words);
  p.MakeWords->SetTransactions(0);
  p.Make = Make<TkxMake>(owner, "kxMake" + suffix);
  p.Make->SetCounterLimit(0);
  p.Make->SetFirstSegment(0);
  p.Make->SetSegmentSize(kNotSegmented);
  p.Make->SetWordDelims(delims);
  p.Make->SetCache(p.Cache);
  p.Make->SetTextLink(p.MakeText);
  p.Make->SetWordsLink(p.MakeWords);
  p.Progress = Make<TkxProgressDialog>(owner, "kxProgressDialog" + suffix);
  p.Progress->SetEngine(p.Make);

  p.UpdateText = Make<TkxTextMolvexLink>(owner, "kxTextTableLink" + suffix);
  p.UpdateText->SetMolvexTable(text);
  p.UpdateText->OnProcessField = processField;
  p.UpdateText->OnMinIndex = minIndex;
  p.UpdateWords = Make<TkxWordsMolvexLink>(owner, "kxWordsTableLink" + suffix);
  p.UpdateWords->SetMolvexTable(p.Words);
  p.UpdateWords->SetTransactions(0);
  p.Update = Make<TkxUpdate>(owner, "kxUpdate" + suffix);
  p.Update->SetWordDelims(delims);
  p.Update->SetDelayedWrites(true);
  p.Update->SetCache(p.Cache);
  p.Update->SetTextLink(p.UpdateText);
  p.Update->SetWordsLink(p.UpdateWords);

  p.SearchText = Make<TkxTextMolvexLink>(owner, "kxSearchTextTableLink" + suffix);
  p.SearchText->SetMolvexTable(text);
  p.SearchText->OnProcessField = processField;
  p.SearchText->OnMinIndex = minIndex;
  p.SearchWords = Make<TkxWordsMolvexLink>(owner, "kxSearchWordsTableLink" + suffix);
  p.SearchWords->SetMolvexTable(p.Words);
  p.Search = Make<TkxSearch>(owner, "kxSearch" + suffix);
  p.Search->SetWordDelims(delims);
  p.Search->SetSearchLogic(slSmart);
  TStringList tokens;
  for (const char* token : {"and", "or", "not", "like", "near"}) tokens.Add(token);
  p.Search->SetTokens(tokens);
  p.Search->SetTimeLimit(0);
  p.Search->SetCache(p.Cache);
  p.Search->SetTextLink(p.SearchText);
  p.Search->SetWordsLink(p.SearchWords);

  p.Matches = Make<TkxMatchMaker>(owner, "kxMatchMaker" + suffix);
  p.Matches->SetDataSet(matchTable);
  p.Matches->SetSearcher(p.Search);
  p.Matches->SetRankFieldName("Rank");
}

// Writes the delayed updates of a set and empties its cache: the bitmaps in
// it belong to the words table as it is now, and must neither be lost nor
// reach another database's words table.
void Empty(TkxCache& cache) {
  if (cache.EntryCount() == 0) return;
  cache.ForEachEntry(
      [&cache](const std::string&, std::uint8_t* record) {
        if (record != nullptr) cache.FreeRecord(record);
        return true;
      },
      true, true);
}

void FlushAndEmpty(TkxUpdate& update, TkxCache& cache) {
  if (cache.EntryCount() == 0) return;
  update.FlushCache();
  Empty(cache);
}

}  // namespace

void TDataModule1::CreateFullText() {
  BuildSet(this, "_bib",
           {Table_words_bib, kxCache_bib, kxMake_bib, kxMakeTextTableLink_bib, kxMakeWordsTableLink_bib,
            kxProgressDialog_bib, kxUpdate_bib, kxTextTableLink_bib, kxWordsTableLink_bib, kxSearch_bib,
            kxSearchTextTableLink_bib, kxSearchWordsTableLink_bib, kxMatchMaker_bib},
           Table_bib_main, Table_match_bib, ReferencesFullText().WordDelims,
           [this](TkxTextLink* s, TkxEngine* e, TField* f) { CustomProcessFieldBib(s, e, f); },
           [this](TkxTextDataSetLink* s) { return kxMakeTextTableLink_bibMinIndex(s); });
  BuildSet(this, "_note",
           {Table_words_note, kxCache_note, kxMake_note, kxMakeTextTableLink_note, kxMakeWordsTableLink_note,
            kxProgressDialog_note, kxUpdate_note, kxTextTableLink_note, kxWordsTableLink_note, kxSearch_note,
            kxSearchTextTableLink_note, kxSearchWordsTableLink_note, kxMatchMaker_note},
           Table_note_main, Table_match_note, NotesFullText().WordDelims,
           [this](TkxTextLink* s, TkxEngine* e, TField* f) { CustomProcessFieldNote(s, e, f); },
           [this](TkxTextDataSetLink* s) { return kxMakeTextTableLink_noteMinIndex(s); });
  Table_bib_main->SetUpdater(kxUpdate_bib);
  Table_note_main->SetUpdater(kxUpdate_note);
  Table_compNote1->SetUpdater(kxUpdate_note);
  Table_compNote2->SetUpdater(kxUpdate_note);
}

bool TDataModule1::RealTimeFullText() const { return realTimeFullText_; }

void TDataModule1::SetRealTimeFullText(bool on) {
  realTimeFullText_ = on;
  for (TkxMolvexTable* t : {Table_bib_main, Table_note_main, Table_compNote1, Table_compNote2})
    t->UpdatesEnabled = on;
}

void TDataModule1::SetTextLinkIndexFields() {
  // A text link checks the name against the table's fields, so this waits
  // until a user database is open.
  for (TkxTextDataSetLink* link : {static_cast<TkxTextDataSetLink*>(kxMakeTextTableLink_bib),
                                   static_cast<TkxTextDataSetLink*>(kxTextTableLink_bib),
                                   static_cast<TkxTextDataSetLink*>(kxSearchTextTableLink_bib)})
    link->SetIndexFieldName(ReferencesFullText().IndexFieldName);
  for (TkxTextDataSetLink* link : {static_cast<TkxTextDataSetLink*>(kxMakeTextTableLink_note),
                                   static_cast<TkxTextDataSetLink*>(kxTextTableLink_note),
                                   static_cast<TkxTextDataSetLink*>(kxSearchTextTableLink_note)})
    link->SetIndexFieldName(NotesFullText().IndexFieldName);
}

void TDataModule1::ResetWordsLinks() {
  for (TkxWordsLink* link : {static_cast<TkxWordsLink*>(kxMakeWordsTableLink_bib),
                             static_cast<TkxWordsLink*>(kxWordsTableLink_bib),
                             static_cast<TkxWordsLink*>(kxMakeWordsTableLink_note),
                             static_cast<TkxWordsLink*>(kxWordsTableLink_note),
                             static_cast<TkxWordsLink*>(kxSearchWordsTableLink_bib),
                             static_cast<TkxWordsLink*>(kxSearchWordsTableLink_note)})
    link->Reset();
}

void TDataModule1::FlushFullText(bool references) {
  if (references)
    FlushAndEmpty(*kxUpdate_bib, *kxCache_bib);
  else
    FlushAndEmpty(*kxUpdate_note, *kxCache_note);
}

void TDataModule1::EmptyFullTextCache(bool references) { Empty(references ? *kxCache_bib : *kxCache_note); }

// --- Field feeds ----------------------------------------------------------------------------------

void TDataModule1::CustomProcessFieldBib(TkxTextLink*, TkxEngine* Engine, TField* Field) {
  FeedFullTextField(ReferencesFullText(), *Engine, *Field);
}

void TDataModule1::CustomProcessFieldNote(TkxTextLink*, TkxEngine* Engine, TField* Field) {
  FeedFullTextField(NotesFullText(), *Engine, *Field);
}

int TDataModule1::kxMakeTextTableLink_bibMinIndex(TkxTextDataSetLink*) { return kFullTextMinIndex; }
int TDataModule1::kxMakeTextTableLink_noteMinIndex(TkxTextDataSetLink*) { return kFullTextMinIndex; }

// --- Index rebuilds -----------------------------------------------------------------------------

void TDataModule1::srchIdxUpdateBib(TObject*) { RebuildIndex(true); }
void TDataModule1::srchIdxUpdateNote(TObject*) { RebuildIndex(false); }

void TDataModule1::RebuildIndex(bool references) {
  if (IsRemoteDatabaseFile(CurrentDatabasePath)) {
    const ui::TModalResult answer =
        config_.Dialogs->MessageDlg(kRemoteIndexQuestion, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo);
    if (answer != ui::mrYes) {
      if (settings_) settings_->updateIfPresent("real time indexing full text", "no");
      Table_bib_main->UpdatesEnabled = false;
      Table_note_main->UpdatesEnabled = false;
      realTimeFullText_ = false;
      return;
    }
  }
  const std::string& fieldFile = (references ? ReferencesFullText() : NotesFullText()).FieldListFile;
  TkxMakeTextMolvexLink& textLink = references ? *kxMakeTextTableLink_bib : *kxMakeTextTableLink_note;
  molvex::TMolvexTable& words = references ? *Table_words_bib : *Table_words_note;
  TkxMolvexTable& text = references ? *Table_bib_main : *Table_note_main;
  TkxMake& make = references ? *kxMake_bib : *kxMake_note;
  const char* window = references ? "form_main" : "form_note";

  TStringList fields;
  sys::LoadStringList(config_.Paths->resolve(fieldFile, sys::InstallPaths::Read), fields);
  textLink.FieldNames().Assign(fields);
  // The index is made anew: what the cache holds of the old one goes
  // unwritten (it may be what is damaged).
  EmptyFullTextCache(references);
  words.Close();
  if (config_.Busy) config_.Busy->PushCursor(ui::TCursorKind::crHourGlass);
  text.DisableControls();
  try {
    make.Execute();
  } catch (...) {
    text.EnableControls();
    if (config_.Busy) config_.Busy->PopCursor();
    throw;
  }
  text.EnableControls();
  if (config_.Busy) config_.Busy->PopCursor();
  // The engines that read this words table read its settings again.
  if (references) {
    kxWordsTableLink_bib->Reset();
    kxSearchWordsTableLink_bib->Reset();
  } else {
    kxWordsTableLink_note->Reset();
    kxSearchWordsTableLink_note->Reset();
  }
  if (!FormOpen(window)) text.Close();
}

void TDataModule1::PostBibOrNote(TkxMolvexTable* table) {
  const bool references = table == Table_bib_main;
  try {
    table->Post();
    return;
  } catch (const EKestrix&) {
  } catch (const EContainerError&) {
  }
  config_.Dialogs->MessageDlg(kRebuildMessage, ui::TMsgDlgType::mtError, ui::mbOK);
  RebuildIndex(references);
}

// --- Hooks of the references module -----------------------------------------------------------------

std::string TDataModule1::BuildTextSearchQuery(const std::string& phrase, const std::string& tableName, int flag) {
  if (!config_.BuildTextSearchQuery) throw std::logic_error("no text-search statement builder is installed");
  return config_.BuildTextSearchQuery(phrase, tableName, flag);
}

void TDataModule1::scanNoteTempCit(const std::string& noteText, int noteID, const std::string& title) {
  if (config_.scanNoteTempCit) config_.scanNoteTempCit(noteText, noteID, title);
}

}  // namespace lumora::core
