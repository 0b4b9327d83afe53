/*
 * Finds references that repeat another on the ticked fields, either by equal keys or by a
 * Ratcliff/Obershelp similarity score, and marks or soft-deletes every one except the row nearest
 * the end of the list. Keys are built once per run by duplicateKey. Exact mode dedups them in a
 * set, walking from the last row back. Fuzzy mode decodes each key to code points with Characters
 * and scores pairs with Matching and Percent. Matching repeatedly asks LongestBlock for the
 * longest common block, reusing two row buffers so that each comparison allocates only once.
 */
#include "app/references/batch/duplicate_finder.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <unicode/utf8.h>

#include "app/references/batch/text_match.h"

namespace lumora::references {

namespace {

constexpr std::size_t kSimilarityLimit = 256;

// Decodes UTF-8 into code points so lengths and matches count characters, not bytes. Malformed
// sequences make U8_NEXT yield a negative value, and each one becomes U+FFFD, so a bad byte never
// aborts the decode.
std::u32string Characters(std::string_view text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
  }
  return out;
}

// The longest common block of a[alo,ahi) and b[blo,bhi): earliest in a,
// then earliest in b among equal lengths. lengths holds, per position of
// b, the length of the block ending there for the previous row of a.
struct TBlock {
  std::size_t A = 0;
  std::size_t B = 0;
  std::size_t Size = 0;
};

// Dynamic programming over a[alo,ahi) by rows, keeping only two rows; the block ending at j is
// stored at index j+1, so index blo acts as the zero column. Only the range blo..bhi of either
// buffer is touched, and both buffers need at least bhi+1 entries.
TBlock LongestBlock(const std::u32string& a, const std::u32string& b, std::size_t alo, std::size_t ahi,
                    std::size_t blo, std::size_t bhi, std::vector<std::size_t>& previous,
                    std::vector<std::size_t>& current) {
  TBlock best{alo, blo, 0};
  std::fill(previous.begin() + static_cast<std::ptrdiff_t>(blo), previous.begin() + static_cast<std::ptrdiff_t>(bhi + 1), 0);
  for (std::size_t i = alo; i < ahi; ++i) {
    // The swap leaves the older row in current, so its zero column must be reset before the row is
    // refilled.
    current[blo] = 0;
    for (std::size_t j = blo; j < bhi; ++j) {
      const std::size_t size = a[i] == b[j] ? previous[j] + 1 : 0;
      current[j + 1] = size;
      // A strict comparison keeps the first block found among equal lengths.
      if (size > best.Size) best = TBlock{i + 1 - size, j + 1 - size, size};
    }
    std::swap(previous, current);
  }
  return best;
}

// Sums the longest block and, recursively, the matches left and right of it, using an explicit
// stack rather than recursion. For "abcd" against "bcad", "bc" (2) is found first; nothing lies
// left of it in b; on the right, "d" against "ad" adds 1, so the total is 3.
std::size_t Matching(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  std::size_t total = 0;
  struct TRange {
    std::size_t Alo, Ahi, Blo, Bhi;
  };
  std::vector<TRange> pending{{0, a.size(), 0, b.size()}};
  while (!pending.empty()) {
    const TRange r = pending.back();
    pending.pop_back();
    if (r.Alo >= r.Ahi || r.Blo >= r.Bhi) continue;
    const TBlock block = LongestBlock(a, b, r.Alo, r.Ahi, r.Blo, r.Bhi, previous, current);
    if (block.Size == 0) continue;
    total += block.Size;
    pending.push_back({r.Alo, block.A, r.Blo, block.B});
    pending.push_back({block.A + block.Size, r.Ahi, block.B + block.Size, r.Bhi});
  }
  return total;
}

// Rounded 200*matching/(l1+l2). For matching 9 with lengths 10 and 10, 2000*9/20 = 900, then
// (900+5)/10 = 90. Texts of 256 characters or more, or empty ones, score 0.
int Percent(std::size_t matching, std::size_t l1, std::size_t l2) {
  if (l1 == 0 || l2 == 0 || l1 >= kSimilarityLimit || l2 >= kSimilarityLimit) return 0;
  return static_cast<int>((2000 * matching / (l1 + l2) + 5) / 10);
}

}  // namespace

// A key field missing from the row still adds its leading blank with empty text, so the positions
// of later fields stay apart.
std::string duplicateKey(const std::vector<TFieldText>& fields, const std::vector<std::string>& tickedFields) {
  std::string key;
  for (const std::string& field : tickedFields) {
    key += ' ';
    for (char c : FieldValue(fields, field).value_or(std::string())) {
      key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return key;
}

long long matchingCharacters(std::string_view a, std::string_view b) {
  return static_cast<long long>(Matching(Characters(a), Characters(b)));
}

int similarity(std::string_view a, std::string_view b) {
  const std::u32string left = Characters(a);
  const std::u32string right = Characters(b);
  if (left.empty() || right.empty() || left.size() >= kSimilarityLimit || right.size() >= kSimilarityLimit) return 0;
  return Percent(Matching(left, right), left.size(), right.size());
}

TDuplicateResult FindDuplicates(BatchRows& rows, BatchFeedback& feedback, citation::Prompter& prompter,
                                const TDuplicateRun& run) {
  const std::vector<long long> ids = rows.ListIds();
  if (static_cast<long long>(ids.size()) != rows.TableRecordCount()) feedback.Inform(std::string(kRetrieveAllFirst));
  const auto total = static_cast<long long>(ids.size());
  feedback.Progress(0, total);
  TDuplicateResult result;
  // Yes marks the duplicates with Ref_mark "D"; No soft-deletes them.
  result.Marked = prompter.AskYesNo(std::string(kDuplicateQuestion));

  // Re-locates each reference by id, so a row removed since the keys were built is silently
  // skipped.
  const auto handle = [&](long long id) {
    if (!rows.Locate(id)) return;
    if (result.Marked) {
      rows.Edit();
      rows.SetField("Ref_mark", "D");
      rows.Post();
    } else {
      rows.SoftDelete();
    }
  };
  // Each key once per run; a reference that is gone has none.
  std::vector<std::optional<std::string>> keys(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (rows.Locate(ids[i])) keys[i] = duplicateKey(rows.Fields(), run.Fields);
  }

  if (!run.Fuzzy) {
    std::unordered_set<std::string> seen;
    std::vector<long long> duplicates;
    // Walking backwards makes the last row with a key the first one inserted into the set; each
    // earlier row with an equal key then fails to insert and becomes a duplicate.
    for (std::size_t i = ids.size(); i-- > 0;) {
      feedback.Progress(total - static_cast<long long>(i), total);
      if (!keys[i]) continue;
      if (!seen.insert(LowerSameLength(*keys[i])).second) duplicates.push_back(ids[i]);
    }
    result.Count = static_cast<int>(duplicates.size());
    for (std::size_t i = 0; i < duplicates.size(); ++i) {
      feedback.Progress(static_cast<long long>(i), result.Count - 1);
      handle(duplicates[i]);
    }
  } else {
    // A threshold outside 80 to 100 is pulled to the nearest end, so 70 is treated as 80.
    const int threshold = std::clamp(run.Threshold, 80, 100);
    std::vector<std::u32string> characters(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (keys[i]) characters[i] = Characters(*keys[i]);
    }
    // Row c is handled when any later row is similar enough, so the last row of each similar group
    // is never handled. The break stops at the first such later row.
    for (std::size_t c = 0; c + 1 < ids.size(); ++c) {
      feedback.Progress(static_cast<long long>(c), total);
      const std::u32string& k1 = characters[c];
      if (!keys[c] || k1.empty() || k1.size() >= kSimilarityLimit) continue;
      for (std::size_t d = c + 1; d < ids.size(); ++d) {
        const std::u32string& k2 = characters[d];
        if (!keys[d] || k2.empty() || k2.size() >= kSimilarityLimit) continue;
        // The best possible score of the pair: skip the comparison when even
        // that stays below the threshold.
        if (Percent(std::min(k1.size(), k2.size()), k1.size(), k2.size()) < threshold) continue;
        if (Percent(Matching(k2, k1), k2.size(), k1.size()) >= threshold) {
          handle(ids[c]);
          ++result.Count;
          break;
        }
      }
    }
  }
  if (result.Count == 0) {
    feedback.Inform(std::string(kNoDuplicates));
  } else if (result.Marked) {
    feedback.Inform(std::to_string(result.Count) + std::string(kDuplicatesMarked));
  }
  return result;
}

}  // namespace lumora::references
