#pragma once
// A small pool of spare page objects of one index file, so that the page
// cache does not create and destroy an object for every page it reads.

#include <memory>
#include <vector>

#include "engine/storage/index_page.h"

namespace molvex {

class TPageStore;

class TPageStack {
 public:
  static constexpr std::size_t kCapacity = 4;

  explicit TPageStack(TPageStore* file) : file_(file) {}

  // The last pooled object, cleared and unpinned, or a new one.
  std::unique_ptr<TPage> Pop();
  // Keeps the object while fewer than kCapacity are pooled, else destroys
  // it; the caller's reference is empty afterwards.
  void Push(std::unique_ptr<TPage>& page);
  // Destroys every pooled object.
  void Clear() { pool_.clear(); }
  std::size_t Count() const { return pool_.size(); }

 private:
  TPageStore* file_;
  std::vector<std::unique_ptr<TPage>> pool_;
};

}  // namespace molvex
