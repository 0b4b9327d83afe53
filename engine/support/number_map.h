#pragma once
// TNumberMap: a small hash map from 32-bit numbers (record and page
// numbers) to non-null pointers, for the caches' look-ups.
//
// Open addressing with linear probing in a power-of-two table kept at most
// half full; a removal shifts the following entries of its run back, so no
// tombstones build up. Finding, adding and removing cost O(1) on average
// whatever the number of entries, where a sorted vector pays a binary
// search over scattered pointers per look-up and moves its tail on every
// insertion and removal. The order of ForEach is unspecified.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace molvex {

template <typename T>
class TNumberMap {
 public:
  T* Find(std::uint32_t key) const {
    if (size_ == 0) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      const TSlot& s = slots_[i];
      if (s.Value == nullptr) return nullptr;
      if (s.Key == key) return s.Value;
    }
  }

  // Adds or replaces the entry of key; value is not null.
  void Insert(std::uint32_t key, T* value) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      TSlot& s = slots_[i];
      if (s.Value == nullptr) {
        s = {key, value};
        ++size_;
        return;
      }
      if (s.Key == key) {
        s.Value = value;
        return;
      }
    }
  }

  // Whether key had an entry.
  bool Erase(std::uint32_t key) {
    if (size_ == 0) return false;
    std::size_t i = Home(key);
    while (slots_[i].Key != key || slots_[i].Value == nullptr) {
      if (slots_[i].Value == nullptr) return false;
      i = (i + 1) & mask_;
    }
    // Backward shift: move up every later entry of the run whose home does
    // not lie cyclically in (hole, its position].
    std::size_t hole = i;
    for (std::size_t j = (hole + 1) & mask_; slots_[j].Value != nullptr; j = (j + 1) & mask_) {
      const std::size_t home = Home(slots_[j].Key);
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole] = {};
    --size_;
    return true;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    slots_.clear();
    mask_ = 0;
    size_ = 0;
  }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const TSlot& s : slots_) {
      if (s.Value != nullptr) visit(s.Value);
    }
  }

 private:
  struct TSlot {
    std::uint32_t Key = 0;
    T* Value = nullptr;
  };

  std::size_t Home(std::uint32_t key) const {
    // Fibonacci hashing spreads runs of consecutive numbers.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask_;
  }

  void Grow() {
    std::vector<TSlot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, TSlot{});
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (const TSlot& s : old) {
      if (s.Value != nullptr) Insert(s.Key, s.Value);
    }
  }

  std::vector<TSlot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace molvex
