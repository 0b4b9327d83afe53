/*
 * Builds a vocabulary and a corpus from one random engine, so the same seed always gives the same
 * words and records. The constructor fixes the word list and a 1/rank weighting, Draw samples one
 * word from it, Text joins several draws, and MakeCorpus calls Text three times per record.
 */
#include "fulltext/oracle/corpus.h"

#include <algorithm>
#include <set>

namespace lumora::fulltext::oracle {

TVocabulary::TVocabulary(std::mt19937& rng, std::size_t size) {
  // Generated words that equal one of these are skipped, so kEveryRecordWord appears only where
  // MakeCorpus appends it.
  const std::set<std::string> operators = {"and", "or", "not", "like", "near", kEveryRecordWord};
  std::set<std::string> seen;
  const std::vector<std::string> foreign = {"café", "über", "señal", "élan", "naïve", "façade", "λόγος",
                                            "αρχή", "θάλασσα", "слово", "книга", "мир", "город"};
  // The foreign words go in first, so a size below their count still yields all of them and the
  // loop below adds nothing.
  for (const std::string& w : foreign) {
    words_.push_back(w);
    seen.insert(w);
  }
  std::uniform_int_distribution<int> len(2, 9), letter(0, 25);
  while (words_.size() < size) {
    std::string w;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) w += static_cast<char>('a' + letter(rng));
    // Rejected words do not count, so the loop runs until size distinct words exist.
    if (operators.count(w) || !seen.insert(w).second) continue;
    words_.push_back(w);
  }
  // Shuffling before weighting picks which words become frequent: position 0 weighs 1, position 1
  // weighs 1/2, position 9 weighs 1/10.
  std::shuffle(words_.begin(), words_.end(), rng);
  std::vector<double> weights;
  for (std::size_t i = 0; i < words_.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
  zipf_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
}

const std::string& TVocabulary::Draw(std::mt19937& rng) { return words_[zipf_(rng)]; }

std::string TVocabulary::Text(std::mt19937& rng, int minWords, int maxWords, const char* separator) {
  std::string text;
  const int n = std::uniform_int_distribution<int>(minWords, maxWords)(rng);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += separator;
    text += Draw(rng);
  }
  return text;
}

std::vector<TCorpusRecord> MakeCorpus(TVocabulary& vocab, std::mt19937& rng, int count) {
  std::vector<TCorpusRecord> records;
  records.reserve(static_cast<std::size_t>(std::max(0, count)));
  // With a negative count nothing is reserved and an empty vector is returned; keywords "x; y"
  // become "x; y; allrec".
  for (int i = 0; i < count; ++i)
    records.push_back({vocab.Text(rng, 2, 8, " "), vocab.Text(rng, 5, 30, " "),
                       vocab.Text(rng, 1, 4, "; ") + "; " + kEveryRecordWord});
  return records;
}

}  // namespace lumora::fulltext::oracle
