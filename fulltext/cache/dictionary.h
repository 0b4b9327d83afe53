#pragma once
// TgnDictionary: words to cache records, in buckets of chains.
//
// A word's bucket is the ELF hash of its bytes modulo the bucket count.
// Words compare exactly, as bytes. A lookup that finds a word moves it to
// the front of its chain. An insertion relies on the lookup just before it
// and puts the word at the front of the bucket that lookup computed; a word
// the lookup found is refused with the container error. After an
// insertion that takes the entries past 300 % of the bucket count, the
// bucket count becomes min(200 % of it, the cap) and every entry is
// rehashed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::fulltext {

// The bucket counts and caps the engines use.
inline constexpr int kCacheBuckets = 1000, kCacheBucketCap = 16380;
inline constexpr int kMakeBuckets = 10000, kMakeBucketCap = 50000;
inline constexpr int kUpdateBuckets = 5000, kUpdateBucketCap = 50000;
inline constexpr int kSearchWordBuckets = 40;
inline constexpr int kRecordWordBuckets = 701;

class TgnDictionary {
 public:
  struct Node {
    std::string word;
    std::uint8_t* record = nullptr;
    Node* next = nullptr;
  };

  explicit TgnDictionary(int buckets = kCacheBuckets, int cap = kCacheBucketCap);
  ~TgnDictionary();
  TgnDictionary(const TgnDictionary&) = delete;
  TgnDictionary& operator=(const TgnDictionary&) = delete;

  static std::uint32_t ElfHash(std::string_view word);

  int BucketCount() const { return static_cast<int>(buckets_.size()); }
  int Cap() const { return cap_; }
  int Count() const { return count_; }
  // Takes this many buckets and this cap, keeping (rehashing) the entries.
  void Rebucket(int buckets, int cap);

  // The word's node (moved to the front of its chain), or none.
  Node* Find(std::string_view word);
  // Enters a word after the Find that did not find it.
  Node* Insert(std::string_view word, std::uint8_t* record);
  // Removes the word; false when it is not there.
  bool Remove(std::string_view word);

  // Calls f for every node; f returns true to remove the node (the record
  // is the caller's to free).
  void ForEach(const std::function<bool(Node&)>& f);
  void Clear();
  // The words of one bucket, front first (for tests of the chains).
  std::vector<std::string> Chain(int bucket) const;

 private:
  int BucketOf(std::string_view word) const;
  void Grow();

  std::vector<Node*> buckets_;
  int cap_;
  int count_ = 0;
  // What the last Find saw, for the Insert after it.
  int lastBucket_ = -1;
  std::string lastWord_;
  bool lastFound_ = false;
};

}  // namespace lumora::fulltext
