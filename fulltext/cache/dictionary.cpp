/*
 * Keeps words in a chained hash table of nodes pairing a word with a record pointer; the bucket is
 * ElfHash modulo the bucket count. Find moves a hit to the front of its chain and remembers its
 * bucket and result. Insert reuses that when it follows a Find of the same word, and every other
 * changing call drops it. The table doubles, up to a cap, once it holds more than three nodes per
 * bucket.
 */
#include "fulltext/cache/dictionary.h"

#include <algorithm>

#include "fulltext/container_error.h"

namespace lumora::fulltext {

// At least one bucket, so BucketOf never divides by zero.
TgnDictionary::TgnDictionary(int buckets, int cap) : cap_(cap) { buckets_.assign(static_cast<std::size_t>(std::max(1, buckets)), nullptr); }

TgnDictionary::~TgnDictionary() { Clear(); }

std::uint32_t TgnDictionary::ElfHash(std::string_view word) {
  std::uint32_t h = 0;
  for (const char c : word) {
    // Each character shifts in four bits; the top nibble is folded into bits 4 to 7 and cleared,
    // so h stays below 2 to the 28th. Example: "ab" gives 97 * 16 + 98 = 1650.
    h = (h << 4) + static_cast<std::uint8_t>(c);
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

int TgnDictionary::BucketOf(std::string_view word) const {
  return static_cast<int>(ElfHash(word) % static_cast<std::uint32_t>(buckets_.size()));
}

void TgnDictionary::Rebucket(int buckets, int cap) {
  cap_ = cap;
  std::vector<Node*> old(static_cast<std::size_t>(std::max(1, buckets)), nullptr);
  old.swap(buckets_);
  // Each node is relinked to the front of its new bucket; no node is copied or freed.
  for (Node* head : old) {
    while (head != nullptr) {
      Node* n = head;
      head = head->next;
      Node*& b = buckets_[static_cast<std::size_t>(BucketOf(n->word))];
      n->next = b;
      b = n;
    }
  }
  // The remembered bucket index belongs to the old array.
  lastBucket_ = -1;
}

TgnDictionary::Node* TgnDictionary::Find(std::string_view word) {
  lastBucket_ = BucketOf(word);
  lastWord_ = word;
  Node** link = &buckets_[static_cast<std::size_t>(lastBucket_)];
  for (Node* n = *link; n != nullptr; link = &n->next, n = n->next) {
    if (n->word == word) {
      *link = n->next;  // to the front
      n->next = buckets_[static_cast<std::size_t>(lastBucket_)];
      buckets_[static_cast<std::size_t>(lastBucket_)] = n;
      lastFound_ = true;
      return n;
    }
  }
  lastFound_ = false;
  return nullptr;
}

TgnDictionary::Node* TgnDictionary::Insert(std::string_view word, std::uint8_t* record) {
  // Without the lookup of this very word just before, look it up now.
  if (lastBucket_ < 0 || lastWord_ != word) Find(word);
  if (lastFound_) throw EContainerError(ceDuplicateNode, "Duplicate node in dictionary: " + std::string(word));
  auto* n = new Node{std::string(word), record, buckets_[static_cast<std::size_t>(lastBucket_)]};
  buckets_[static_cast<std::size_t>(lastBucket_)] = n;
  ++count_;
  // The remembered result would still say not found, so it is dropped.
  lastBucket_ = -1;
  // Example: with 16 buckets and a cap of 64 the 49th node grows the table to 32 buckets.
  if (count_ > 3 * BucketCount() && BucketCount() < cap_) Grow();
  return n;
}

void TgnDictionary::Grow() { Rebucket(std::min(2 * BucketCount(), cap_), cap_); }

bool TgnDictionary::Remove(std::string_view word) {
  // Dropped because the removed word may be the one remembered as found.
  lastBucket_ = -1;
  Node** link = &buckets_[static_cast<std::size_t>(BucketOf(word))];
  for (Node* n = *link; n != nullptr; link = &n->next, n = n->next) {
    if (n->word == word) {
      *link = n->next;
      delete n;
      --count_;
      return true;
    }
  }
  return false;
}

void TgnDictionary::ForEach(const std::function<bool(Node&)>& f) {
  lastBucket_ = -1;
  for (Node*& head : buckets_) {
    Node** link = &head;
    while (*link != nullptr) {
      Node* n = *link;
      // A true result from f removes and frees that node; the link moves on only past kept nodes.
      if (f(*n)) {
        *link = n->next;
        delete n;
        --count_;
      } else {
        link = &n->next;
      }
    }
  }
}

void TgnDictionary::Clear() {
  for (Node*& head : buckets_) {
    while (head != nullptr) {
      Node* n = head;
      head = head->next;
      delete n;
    }
  }
  count_ = 0;
  lastBucket_ = -1;
}

std::vector<std::string> TgnDictionary::Chain(int bucket) const {
  std::vector<std::string> out;
  // at raises std::out_of_range for a bucket outside the table; words are listed front first.
  for (Node* n = buckets_.at(static_cast<std::size_t>(bucket)); n != nullptr; n = n->next) out.push_back(n->word);
  return out;
}

}  // namespace lumora::fulltext
