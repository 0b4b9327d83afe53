#include "engine/support/collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/support/engine_error.h"
#include "engine/support/language_names.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// One collator per language position, sort id and case flag, opened on
// first use and kept until the process ends.
//
// Lookups are on the hot path of every index search, so a slot is read
// with one acquire load and no lock. openLock_ only serialises opening:
// whoever takes it first opens the collator and publishes it with a release
// store; a slot never changes once set. Compares use the collators through
// const calls only (ucol_strcollUTF8, ucol_getVersion), which ICU allows on
// one collator from many threads, so no per-thread clone is needed.
class TCollatorCache {
 public:
  TCollatorCache() = default;
  TCollatorCache(const TCollatorCache&) = delete;
  TCollatorCache& operator=(const TCollatorCache&) = delete;

  ~TCollatorCache() {
    for (auto& sorts : slots_) {
      for (auto& cases : sorts) {
        for (auto& slot : cases) {
          if (UCollator* c = slot.exchange(nullptr)) ucol_close(c);
        }
      }
    }
  }

  // The collator, or nullptr when the language has none in that sort or
  // ICU cannot open it. A failed open is tried again on the next call.
  const UCollator* Get(int position, std::uint16_t sortId, bool caseSensitive) {
    if (position < 0 || position >= kLanguageCount || sortId >= kMaxSortOrders) return nullptr;
    std::atomic<UCollator*>& slot = slots_[position][sortId][caseSensitive ? 1 : 0];
    if (const UCollator* c = slot.load(std::memory_order_acquire)) return c;
    std::lock_guard<std::mutex> guard(openLock_);
    if (const UCollator* c = slot.load(std::memory_order_relaxed)) return c;
    UCollator* c = Open(CollationLocaleName(position, sortId), caseSensitive);
    if (c) slot.store(c, std::memory_order_release);
    return c;
  }

 private:
  static UCollator* Open(const char* locale, bool caseSensitive) {
    if (!locale) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // A fallback warning is no failure: many locales use the root rules.
    UCollator* c = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
      if (c) ucol_close(c);
      return nullptr;
    }
    ucol_setStrength(c, UCOL_PRIMARY);
    ucol_setAttribute(c, UCOL_CASE_LEVEL, caseSensitive ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (U_FAILURE(status)) {
      ucol_close(c);
      return nullptr;
    }
    return c;
  }

  std::atomic<UCollator*> slots_[kLanguageCount][kMaxSortOrders][2] = {};
  std::mutex openLock_;
};

TCollatorCache& Collators() {
  static TCollatorCache cache;
  return cache;
}

[[noreturn]] void RaiseNoCollator(std::uint16_t languageId, std::uint16_t sortId) {
  int position = LanguageIndexOfId(languageId);
  std::string detail = position >= 0 ? std::string(LanguageNames()[position].Name)
                                     : "language id " + std::to_string(languageId);
  detail += ", sort id " + std::to_string(sortId);
  RaiseEngineError(MOLVEX_CANNOTLOADLDDRV, {}, {}, {}, {}, {}, {}, detail);
}

const UCollator* CollatorOrRaise(std::uint16_t languageId, std::uint16_t sortId,
                                 bool caseSensitive) {
  const UCollator* c = Collators().Get(LanguageIndexOfId(languageId), sortId, caseSensitive);
  if (!c) RaiseNoCollator(languageId, sortId);
  return c;
}

std::string_view UpToNul(std::string_view s) {
  const void* nul = s.empty() ? nullptr : std::memchr(s.data(), '\0', s.size());
  return nul ? s.substr(0, static_cast<const char*>(nul) - s.data()) : s;
}

// The first `count` code points of s (each ill-formed byte counts as one).
std::string_view FirstChars(std::string_view s, std::size_t count) {
  if (count >= s.size()) return s;  // a code point takes at least one byte
  return s.substr(0, Utf8OffsetOfCodePoint(s, count));
}

// Length of the UTF-8 sequence a lead byte announces; 1 for a byte that
// cannot lead one (it stands alone as U+FFFD).
std::size_t AnnouncedLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

// The bytes of s up to maxBytes, less a sequence that the end cuts in two,
// whether the end is the limit or the end of s.
std::string_view WholeSequencesWithin(std::string_view s, std::size_t maxBytes) {
  std::size_t n = std::min(s.size(), maxBytes);
  // The last sequence begins at most three bytes before the end.
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    auto b = static_cast<unsigned char>(s[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    if (AnnouncedLength(b) > back) n -= back;
    break;
  }
  return s.substr(0, n);
}

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareBytes(std::string_view a, std::string_view b) { return SignOf(a.compare(b)); }

// ICU takes 32-bit lengths. A longer text is compared over its first 2 GiB,
// cut at a sequence start; shorter ones go as they are, ill-formed tail
// included.
std::string_view IcuSized(std::string_view s) {
  constexpr auto kIcuMax = static_cast<std::size_t>(INT32_MAX);
  return s.size() <= kIcuMax ? s : WholeSequencesWithin(s, kIcuMax);
}

int Collate(const UCollator* collator, std::uint16_t languageId, std::uint16_t sortId,
            std::string_view a, std::string_view b) {
  a = IcuSized(a);
  b = IcuSized(b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r =
      ucol_strcollUTF8(collator, a.empty() ? "" : a.data(), static_cast<int32_t>(a.size()),
                       b.empty() ? "" : b.data(), static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) RaiseNoCollator(languageId, sortId);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Compares two texts already cut to the part that takes part.
int CompareCut(std::uint16_t languageId, std::uint16_t sortId, std::string_view a,
               std::string_view b, bool caseInsensitive) {
  if (languageId == 0) {
    if (!caseInsensitive) return CompareBytes(a, b);
    return CompareUpperCased(a, b);
  }
  return Collate(CollatorOrRaise(languageId, sortId, !caseInsensitive), languageId, sortId, a, b);
}

std::size_t BoundedLength(const char* text, std::size_t size) {
  const void* nul = std::memchr(text, '\0', size);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
}

// The primary weights of a text in collation order (ignorable elements
// left out). The element iterator hands a 32-bit weight out in two halves,
// the second marked as a continuation; they are joined again.
std::vector<std::uint32_t> PrimaryWeights(const UCollator* collator, const UChar* text, std::int32_t length) {
  std::vector<std::uint32_t> weights;
  UErrorCode status = U_ZERO_ERROR;
  UCollationElements* elements = ucol_openElements(collator, text, length, &status);
  if (U_FAILURE(status)) {
    if (elements) ucol_closeElements(elements);
    return weights;
  }
  bool lastHasPrimary = false;
  for (std::int32_t ce = ucol_next(elements, &status); U_SUCCESS(status) && ce != UCOL_NULLORDER;
       ce = ucol_next(elements, &status)) {
    const auto half = static_cast<std::uint32_t>(ucol_primaryOrder(ce)) & 0xFFFF;
    if ((ce & 0xC0) == 0xC0) {  // continuation
      if (lastHasPrimary) weights.back() |= half;
      continue;
    }
    lastHasPrimary = half != 0;
    if (lastHasPrimary) weights.push_back(half << 16);
  }
  ucol_closeElements(elements);
  return weights;
}

// Item i of an ICU set into item (grown when it is too small): the length
// of a string item, 0 for a range of code points (start to end).
std::int32_t SetItem(const USet* set, std::int32_t i, UChar32& start, UChar32& end, std::vector<UChar>& item,
                     UErrorCode& status) {
  status = U_ZERO_ERROR;
  std::int32_t length = uset_getItem(set, i, &start, &end, item.data(), std::int32_t(item.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    item.resize(std::size_t(length) + 1);
    status = U_ZERO_ERROR;
    length = uset_getItem(set, i, &start, &end, item.data(), std::int32_t(item.size()), &status);
  }
  return length;
}

// For one collator: the last primary weight of every proper beginning of a
// contraction whose own weights do not begin with the beginning's ("c" of
// Spanish (Castilian) "ch"). Where they do, a text ending in the beginning
// keeps its weights when the contraction completes, and sorts where it
// would without it.
struct TContractionEnds {
  bool Unknown = false;
  std::vector<std::uint32_t> LastWeights;  // sorted
};

TContractionEnds ComputeContractionEnds(const UCollator* collator) {
  TContractionEnds ends;
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
  if (U_FAILURE(status)) {
    // Unknown: every text may end inside one.
    ends.Unknown = true;
    uset_close(contractions);
    return ends;
  }
  std::vector<UChar> item(64);
  for (std::int32_t i = uset_getRangeCount(contractions); i < uset_getItemCount(contractions); ++i) {
    UChar32 start = 0;
    UChar32 end = 0;
    const std::int32_t length = SetItem(contractions, i, start, end, item, status);
    if (U_FAILURE(status) || length <= 0) continue;
    const std::vector<std::uint32_t> whole = PrimaryWeights(collator, item.data(), length);
    // Each proper beginning, cut at code point boundaries.
    for (std::int32_t cut = 1; cut < length; ++cut) {
      if (U16_IS_TRAIL(item[std::size_t(cut)]) && U16_IS_LEAD(item[std::size_t(cut) - 1])) continue;
      const std::vector<std::uint32_t> weights = PrimaryWeights(collator, item.data(), cut);
      const bool kept = weights.size() <= whole.size() && std::equal(weights.begin(), weights.end(), whole.begin());
      if (!kept) ends.LastWeights.push_back(weights.back());
    }
  }
  uset_close(contractions);
  std::sort(ends.LastWeights.begin(), ends.LastWeights.end());
  ends.LastWeights.erase(std::unique(ends.LastWeights.begin(), ends.LastWeights.end()), ends.LastWeights.end());
  return ends;
}

const TContractionEnds& ContractionEnds(std::uint16_t languageId, std::uint16_t sortId, const UCollator* collator) {
  static std::mutex lock;
  static std::map<std::pair<std::uint16_t, std::uint16_t>, TContractionEnds> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = cache.try_emplace({languageId, sortId});
  if (added) it->second = ComputeContractionEnds(collator);
  return it->second;
}

// --- ASCII order ----------------------------------------------------------------

// The compare of two texts through the tables: -1, 0 or 1, or 2 when it
// needs ICU. Each text ends at its first NUL or after n bytes. The walk
// takes the characters with a primary weight in turn; the first pair of
// differing ranks decides, provided that the Lookahead characters after
// each of the two are ASCII too (or the text ends first): a character
// beyond ASCII may join the ones before it (a combining mark composing with
// its base, a contraction beginning with ASCII) and change their weight.
// Texts of equal ranks are then compared by the case keys. A character
// beyond ASCII met before the decision hands the compare to ICU.
int CompareAscii(const TAsciiOrder& order, const unsigned char* a, std::size_t na, const unsigned char* b,
                 std::size_t nb) {
  auto ends = [](const unsigned char* t, std::size_t n, std::size_t i) { return i >= n || t[i] == 0; };
  // Whether the characters after position i are ASCII as far as the
  // lookahead reaches.
  auto settled = [&](const unsigned char* t, std::size_t n, std::size_t i) {
    for (std::size_t k = i + 1; k <= i + order.Lookahead; ++k) {
      if (ends(t, n, k)) return true;
      if (t[k] >= 0x80) return false;
    }
    return true;
  };
  // Bytes both texts share walk alike: the walk starts where they first
  // differ, when what they share is ASCII (a shared character beyond ASCII
  // may join the first differing one).
  const std::size_t n = std::min(na, nb);
  std::size_t d = 0;
  unsigned high = 0;
  while (d < n && a[d] == b[d] && a[d] != 0) high |= a[d++];
  if ((high & 0x80) != 0) return 2;
  std::size_t i = d;
  std::size_t j = d;
  for (;;) {
    while (!ends(a, na, i) && a[i] < 0x80 && order.Rank[a[i]] == 0) ++i;
    while (!ends(b, nb, j) && b[j] < 0x80 && order.Rank[b[j]] == 0) ++j;
    const bool endA = ends(a, na, i);
    const bool endB = ends(b, nb, j);
    if (endA && endB) break;
    if ((!endA && a[i] >= 0x80) || (!endB && b[j] >= 0x80)) return 2;
    if (endA) return settled(b, nb, j) ? -1 : 2;
    if (endB) return settled(a, na, i) ? 1 : 2;
    const int ra = order.Rank[a[i]];
    const int rb = order.Rank[b[j]];
    if (ra != rb) return settled(a, na, i) && settled(b, nb, j) ? (ra < rb ? -1 : 1) : 2;
    ++i;
    ++j;
  }
  if (!order.CaseLevel) return 0;
  // Equal primaries of two ASCII texts: as many weighted characters on both
  // sides, compared by their case keys in turn.
  i = 0;
  j = 0;
  for (;;) {
    while (!ends(a, na, i) && order.Rank[a[i]] == 0) ++i;
    while (!ends(b, nb, j) && order.Rank[b[j]] == 0) ++j;
    if (ends(a, na, i) || ends(b, nb, j)) return 0;
    const int ca = order.Case[a[i]];
    const int cb = order.Case[b[j]];
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
}

int IcuCompare(const UCollator* collator, std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(collator, a.empty() ? "" : a.data(), std::int32_t(a.size()),
                                              b.empty() ? "" : b.data(), std::int32_t(b.size()), &status);
  if (U_FAILURE(status)) return 2;
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Whether a contraction (with the prefix rules) or an expansion of the
// collator consists of ASCII characters alone (true too when ICU cannot
// tell); one that holds a character beyond ASCII never applies to ASCII
// text ("L" and a middle dot in the root order). lookahead: the most ASCII
// characters such a contraction begins with, at least 1.
bool TouchesAscii(const UCollator* collator, std::uint8_t& lookahead) {
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
  bool touches = U_FAILURE(status);
  std::size_t most = 1;
  std::vector<UChar> item(64);
  for (USet* set : {contractions, expansions}) {
    for (std::int32_t i = 0; !touches && i < uset_getItemCount(set); ++i) {
      UChar32 start = 0;
      UChar32 end = 0;
      const std::int32_t length = SetItem(set, i, start, end, item, status);
      if (U_FAILURE(status)) {
        touches = true;
      } else if (length == 0) {
        touches = start < 0x80;  // a range of code points
      } else {
        const auto first = std::find_if(item.begin(), item.begin() + length, [](UChar u) { return u >= 0x80; });
        touches = first == item.begin() + length;
        most = std::max(most, std::size_t(first - item.begin()));
      }
    }
  }
  uset_close(contractions);
  uset_close(expansions);
  if (most > 8) touches = true;
  lookahead = static_cast<std::uint8_t>(most);
  return touches;
}

// The tables of a collator, or null when its ASCII order is not what they
// can express. Ranks come from compares of single characters at the primary
// level; the result is then checked against ICU on every text of up to two
// characters from a set of 100 (every printable one and some controls).
std::unique_ptr<TAsciiOrder> BuildAsciiOrder(const UCollator* collator, bool caseSensitive) {
  std::uint8_t lookahead = 1;
  if (TouchesAscii(collator, lookahead)) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UCollator* primary = ucol_clone(collator, &status);
  if (U_FAILURE(status) || primary == nullptr) return nullptr;
  ucol_setAttribute(primary, UCOL_CASE_LEVEL, UCOL_OFF, &status);
  if (U_FAILURE(status)) {
    ucol_close(primary);
    return nullptr;
  }
  auto order = std::make_unique<TAsciiOrder>();
  order->Lookahead = lookahead;
  std::vector<unsigned char> weighted;
  bool failed = false;
  for (int c = 1; c < 128; ++c) {
    const char text = char(c);
    const int empty = IcuCompare(primary, std::string_view(&text, 1), std::string_view());
    if (empty == 2) failed = true;
    if (empty != 0) weighted.push_back(static_cast<unsigned char>(c));
  }
  std::stable_sort(weighted.begin(), weighted.end(), [&](unsigned char x, unsigned char y) {
    const char tx = char(x);
    const char ty = char(y);
    return IcuCompare(primary, std::string_view(&tx, 1), std::string_view(&ty, 1)) < 0;
  });
  int rank = 0;
  for (std::size_t k = 0; k < weighted.size(); ++k) {
    const char tk = char(weighted[k]);
    const char tp = k > 0 ? char(weighted[k - 1]) : 0;
    if (k == 0 || IcuCompare(primary, std::string_view(&tp, 1), std::string_view(&tk, 1)) != 0) ++rank;
    order->Rank[weighted[k]] = static_cast<std::uint8_t>(rank);
  }
  ucol_close(primary);
  if (failed) return nullptr;

  order->CaseLevel = caseSensitive;
  if (caseSensitive) {
    // Upper or lower case first, as the collator has it; characters without
    // case go with the lower case.
    const bool upperFirst = IcuCompare(collator, "a", "A") > 0;
    for (int c = 1; c < 128; ++c) {
      const bool upper = c >= 'A' && c <= 'Z';
      order->Case[c] = upper == upperFirst ? 0 : 1;
    }
  }

  std::vector<std::string> texts(1);
  std::string chars;
  for (int c = 0x20; c < 0x7F; ++c) chars.push_back(char(c));
  chars += "\x01\x09\x0A\x1F\x7F";
  for (char x : chars) {
    texts.emplace_back(1, x);
    for (char y : chars) texts.push_back(std::string{x, y});
  }
  auto bytes = [](const std::string& t) { return reinterpret_cast<const unsigned char*>(t.data()); };
  auto tables = [&](const std::string& x, const std::string& y) {
    return CompareAscii(*order, bytes(x), x.size(), bytes(y), y.size());
  };
  std::sort(texts.begin(), texts.end(), [&](const std::string& x, const std::string& y) { return tables(x, y) < 0; });
  // Both orders are total preorders: agreeing on every neighbour pair of a
  // list sorted by one, they agree on every pair of it.
  for (std::size_t k = 1; k < texts.size(); ++k) {
    if (tables(texts[k - 1], texts[k]) != IcuCompare(collator, texts[k - 1], texts[k])) return nullptr;
  }
  return order;
}

// The tables by language position, sort and case flag; built on first
// request and kept, like the collators, until the process ends.
class TAsciiOrderCache {
 public:
  const TAsciiOrder* Get(int position, std::uint16_t sortId, bool caseSensitive, const UCollator* collator) {
    if (position < 0 || position >= kLanguageCount || sortId >= kMaxSortOrders) return nullptr;
    TSlot& slot = slots_[position][sortId][caseSensitive ? 1 : 0];
    // Asked for at every index switch of a busy cursor: one acquire load
    // once built, as with the collators.
    if (slot.Built.load(std::memory_order_acquire)) return slot.Order.get();
    std::lock_guard<std::mutex> guard(lock_);
    if (!slot.Built.load(std::memory_order_relaxed)) {
      slot.Order = BuildAsciiOrder(collator, caseSensitive);
      slot.Built.store(true, std::memory_order_release);
    }
    return slot.Order.get();
  }

 private:
  struct TSlot {
    std::atomic<bool> Built{false};
    std::unique_ptr<TAsciiOrder> Order;
  };
  TSlot slots_[kLanguageCount][kMaxSortOrders][2];
  std::mutex lock_;
};

}  // namespace

bool IsLocaleInstalled(std::uint32_t localeId) {
  auto languageId = static_cast<std::uint16_t>(localeId & 0xFFFF);
  std::uint32_t sortId = localeId >> 16;
  int position = LanguageIndexOfId(languageId);
  if (position < 0 || sortId >= kMaxSortOrders) return false;
  if (languageId == 0) return sortId == kDefaultSortId;
  return Collators().Get(position, static_cast<std::uint16_t>(sortId), true) != nullptr;
}

std::uint32_t CollatorVersion(std::uint16_t languageId, std::uint16_t sortId) {
  if (languageId == 0) return 0;
  UVersionInfo v;
  ucol_getVersion(CollatorOrRaise(languageId, sortId, true), v);
  return std::uint32_t{v[0]} << 24 | std::uint32_t{v[1]} << 16 | std::uint32_t{v[2]} << 8 | v[3];
}

int LocaleCompareStrings(std::uint16_t languageId, std::uint16_t sortId, std::string_view text1,
                         std::string_view text2, std::size_t length, bool caseInsensitive) {
  text1 = UpToNul(text1);
  text2 = UpToNul(text2);
  if (length != 0) {
    text1 = FirstChars(text1, length);
    text2 = FirstChars(text2, length);
  }
  return CompareCut(languageId, sortId, text1, text2, caseInsensitive);
}

int LocaleCompareKeyText(std::uint16_t languageId, std::uint16_t sortId, std::string_view text1,
                         std::string_view text2, std::size_t maxBytes, bool caseInsensitive) {
  return CompareCut(languageId, sortId, WholeSequencesWithin(UpToNul(text1), maxBytes),
                    WholeSequencesWithin(UpToNul(text2), maxBytes), caseInsensitive);
}

const UCollator* KeyTextCollator(std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive) {
  return CollatorOrRaise(languageId, sortId, !caseInsensitive);
}

int CompareKeyTextWith(const UCollator* collator, std::uint16_t languageId, std::uint16_t sortId,
                       std::string_view text1, std::string_view text2, std::size_t maxBytes) {
  return Collate(collator, languageId, sortId, WholeSequencesWithin(UpToNul(text1), maxBytes),
                 WholeSequencesWithin(UpToNul(text2), maxBytes));
}

const TAsciiOrder* KeyTextAsciiOrder(std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive) {
  if (languageId == 0) return nullptr;
  static TAsciiOrderCache cache;
  const UCollator* collator = CollatorOrRaise(languageId, sortId, !caseInsensitive);
  return cache.Get(LanguageIndexOfId(languageId), sortId, !caseInsensitive, collator);
}

int CompareKeyTextWith(const UCollator* collator, const TAsciiOrder* ascii, std::uint16_t languageId,
                       std::uint16_t sortId, std::string_view text1, std::string_view text2, std::size_t maxBytes) {
  if (ascii != nullptr) {
    const int r = CompareAscii(*ascii, reinterpret_cast<const unsigned char*>(text1.data()),
                               std::min(text1.size(), maxBytes), reinterpret_cast<const unsigned char*>(text2.data()),
                               std::min(text2.size(), maxBytes));
    if (r != 2) return r;
  }
  return CompareKeyTextWith(collator, languageId, sortId, text1, text2, maxBytes);
}

int LocaleCompareChars(std::uint16_t languageId, std::uint16_t sortId, char32_t c1, char32_t c2) {
  if (languageId == 0) return c1 < c2 ? -1 : (c1 > c2 ? 1 : 0);
  const UCollator* collator = CollatorOrRaise(languageId, sortId, true);
  std::string a;
  std::string b;
  Utf8Append(a, c1);
  Utf8Append(b, c2);
  return Collate(collator, languageId, sortId, a, b);
}

int CompareCollationChars(std::uint16_t languageId, std::uint16_t sortId, char32_t c1,
                          char32_t c2) {
  return LocaleCompareChars(languageId, sortId, c1, c2);
}

bool TextMayEndInsideContraction(std::uint16_t languageId, std::uint16_t sortId, std::string_view text) {
  if (languageId == 0) return false;
  const UCollator* collator = CollatorOrRaise(languageId, sortId, true);
  const TContractionEnds& ends = ContractionEnds(languageId, sortId, collator);
  text = IcuSized(UpToNul(text));
  std::vector<UChar> wide(text.size() + 1);
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), std::int32_t(wide.size()), &length, text.data(), std::int32_t(text.size()),
                       0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return true;
  const std::vector<std::uint32_t> weights = PrimaryWeights(collator, wide.data(), length);
  if (weights.empty() || ends.Unknown) return true;
  return std::binary_search(ends.LastWeights.begin(), ends.LastWeights.end(), weights.back());
}

void LocaleUpperCase(std::uint16_t, std::uint16_t, char* text) {
  if (text) Utf8UpperCaseInPlace(text, std::strlen(text));
}

void LocaleUpperCase(std::uint16_t, std::uint16_t, char* text, std::size_t size) {
  if (text) Utf8UpperCaseInPlace(text, BoundedLength(text, size));
}

void LocaleUpperCase(std::uint16_t, std::uint16_t, std::string& text) {
  Utf8UpperCaseInPlace(text.data(), text.size());
}

void LocaleLowerCase(std::uint16_t, std::uint16_t, char* text) {
  if (text) Utf8LowerCaseInPlace(text, std::strlen(text));
}

void LocaleLowerCase(std::uint16_t, std::uint16_t, char* text, std::size_t size) {
  if (text) Utf8LowerCaseInPlace(text, BoundedLength(text, size));
}

void LocaleLowerCase(std::uint16_t, std::uint16_t, std::string& text) {
  Utf8LowerCaseInPlace(text.data(), text.size());
}

void FillCollationLow(char* dest, std::size_t size) {
  if (size > 0) std::memset(dest, 0, size);
}

void FillCollationHigh(std::uint16_t languageId, char* dest, std::size_t size) {
  if (size == 0) return;
  if (languageId == 0) {
    std::memset(dest, kByteOrderHighByte, size);
    return;
  }
  const std::size_t width = kCollationHighCharUtf8.size();
  std::size_t filled = size - size % width;
  for (std::size_t i = 0; i < filled; i += width) {
    std::memcpy(dest + i, kCollationHighCharUtf8.data(), width);
  }
  std::memset(dest + filled, 0, size - filled);
}

}  // namespace molvex
