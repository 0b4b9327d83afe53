#pragma once
// The generated corpus of the full-text oracle tests and the full-text
// benchmark: records with a title, an abstract and keywords, drawn from a
// vocabulary by a Zipf law with a fixed seed, so that a run can be repeated
// from its seed alone.
//
// The vocabulary holds generated ASCII words and a few accented Latin,
// Greek and Cyrillic words, every one within the words table's 20-byte word
// field and none of them an operator word of the query language (AND, OR,
// NOT, LIKE, NEAR). Every record's keywords end with kEveryRecordWord, a
// word that every record holds (the universe of a leading NOT in FTS5).

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace lumora::fulltext::oracle {

inline constexpr const char* kEveryRecordWord = "allrec";

struct TCorpusRecord {
  std::string Title, Abstract, Keywords;
};

class TVocabulary {
 public:
  // size words in all (at least the foreign ones), shuffled by rng, then
  // weighted 1/rank.
  TVocabulary(std::mt19937& rng, std::size_t size);

  const std::vector<std::string>& Words() const { return words_; }
  // A word drawn by the Zipf law.
  const std::string& Draw(std::mt19937& rng);
  // minWords to maxWords drawn words joined by separator.
  std::string Text(std::mt19937& rng, int minWords, int maxWords, const char* separator);

 private:
  std::vector<std::string> words_;
  std::discrete_distribution<std::size_t> zipf_;
};

// count records: a title of 2 to 8 words, an abstract of 5 to 30, 1 to 4
// keywords separated by "; " and then kEveryRecordWord.
std::vector<TCorpusRecord> MakeCorpus(TVocabulary& vocab, std::mt19937& rng, int count);

}  // namespace lumora::fulltext::oracle
