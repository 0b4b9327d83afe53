/*
 * Implements the shared component base and the default behaviour of the text and words links.
 * TkxBase reads Params switches, manages a 16-byte-rounded scratch buffer and gives empty state
 * hooks that descendants override. Each link widens the set of engine states it hears of. The text
 * link feeds each field of its current record to the engine. The words link guards its field sizes
 * and, having no table, raises the closed-dataset error on every row and properties operation
 * until a descendant overrides them.
 */
#include "fulltext/kx_base.h"

#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"
#include "fulltext/text_utils.h"
#include "fulltext/words_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"

namespace lumora::fulltext {

TkxBase::TkxBase(TComponent* AOwner) : TComponent(AOwner) {}

TkxBase::~TkxBase() = default;

bool TkxBase::ParamSwitch(std::string_view key, bool defaultValue) const {
  // Upper-casing makes "true" and "t" match as well. Any other non-empty value, such as "yes", is
  // false.
  const std::string value = Utf8UpperCase(params_.Values(key));
  if (value.empty()) return defaultValue;
  return value == "1" || value == "T" || value == "TRUE";
}

void TkxBase::SetScratchSize(int size) {
  const int rounded = static_cast<int>(RoundUp16(size));
  // For example 20 and 30 both round to 32, so the second call keeps the buffer and its contents;
  // any change of size gives a new zeroed buffer.
  if (rounded == scratchSize_) return;
  scratch_.reset(rounded > 0 ? new std::uint8_t[static_cast<std::size_t>(rounded)]() : nullptr);
  scratchSize_ = rounded;
}

TEngineStates TkxBase::NotificationStates() const { return {esMake, esUpdate, esSearch}; }

void TkxBase::StateEntered(TkxEngine&, TEngineState) {}

void TkxBase::StateExited(TkxEngine&, TEngineState) {}

void TkxBase::Reset() {}

TkxTextLink::TkxTextLink(TComponent* AOwner) : TkxBase(AOwner) {}

void TkxTextLink::SetIndexFieldName(const std::string& name) { indexFieldName_ = name; }

TEngineStates TkxTextLink::NotificationStates() const {
  // The union keeps make, update and search and adds verify, rank and match.
  return TkxBase::NotificationStates() | TEngineStates{esVerify, esRank, esMatch};
}

void TkxTextLink::ProcessRecord(TkxEngine& engine) {
  // The current record is set before any field so the words of each field are credited to this
  // record.
  engine.SetCurrentRecord(CurrentIndexValue());
  const bool limited = engine.LimitsToSubFields() && subFieldNames_.Count() > 0;
  const TStringList& names = limited ? subFieldNames_ : fieldNames_;
  for (int i = 0; i < names.Count(); ++i) {
    TField* field = FindTextField(names[i]);
    // A field missing from the table is skipped without FieldStarted.
    if (field == nullptr) continue;
    engine.FieldStarted();
    // A handler replaces the engine's own field processing rather than adding to it.
    if (OnProcessField)
      OnProcessField(this, &engine, field);
    else
      engine.ProcessField(field);
  }
}

TkxWordsLink::TkxWordsLink(TComponent* AOwner)
    : TkxBase(AOwner), wordFieldSize_(kDefaultWordFieldSize), likeFieldSize_(kDefaultLikeFieldSize) {}

TEngineStates TkxWordsLink::NotificationStates() const {
  return TkxBase::NotificationStates() | TEngineStates{esWrite};
}

void TkxWordsLink::SetWordFieldSize(int size) {
  // A non-builder link raises even for an in-range value; an out-of-range value on a builder link
  // leaves the old size unchanged.
  if (!IsBuilderLink()) RaiseKestrix(kxeReadOnlyProperty);
  if (size >= kMinWordFieldSize && size <= kMaxWordFieldSize) wordFieldSize_ = size;
}

void TkxWordsLink::SetLikeFieldSize(int size) {
  if (!IsBuilderLink()) RaiseKestrix(kxeReadOnlyProperty);
  if (size >= 0 && size <= kMaxLikeFieldSize) likeFieldSize_ = size;
}

std::string TkxWordsLink::ReadPropertiesStream() { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::WritePropertiesStream(const std::string&) { RaiseKestrix(kxeWordsDataSetClosed); }
bool TkxWordsLink::Locate(const std::string&, int) { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::Insert() { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::Edit() { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::Post() { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::SetWord(const std::string&) { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::SetLike(const std::string&) { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::SetSegment(int) { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::WriteBitmap(const std::uint8_t*) { RaiseKestrix(kxeWordsDataSetClosed); }
std::string TkxWordsLink::CurrentWord() { RaiseKestrix(kxeWordsDataSetClosed); }
int TkxWordsLink::CurrentSegment() { RaiseKestrix(kxeWordsDataSetClosed); }
std::int32_t TkxWordsLink::ReadBitmap(std::uint8_t*, std::size_t) { RaiseKestrix(kxeWordsDataSetClosed); }
void TkxWordsLink::Next() { RaiseKestrix(kxeWordsDataSetClosed); }
bool TkxWordsLink::Eof() { RaiseKestrix(kxeWordsDataSetClosed); }

// Only the properties flag is cleared; the field sizes are kept.
void TkxWordsLink::Reset() { propertiesRead_ = false; }

void TkxWordsLink::SetTableSizes(int wordSize, int likeSize) {
  // Uses the same ranges as the setters but without the builder check, because these sizes come
  // from an existing table.
  if (wordSize >= kMinWordFieldSize && wordSize <= kMaxWordFieldSize) wordFieldSize_ = wordSize;
  if (likeSize >= 0 && likeSize <= kMaxLikeFieldSize) likeFieldSize_ = likeSize;
}

TkxBaseBits::TkxBaseBits(TComponent* AOwner) : TkxBase(AOwner) {}

TkxBaseCache::TkxBaseCache(TComponent* AOwner) : TkxBase(AOwner) {}

}  // namespace lumora::fulltext
