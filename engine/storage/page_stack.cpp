/*
 * Recycles page objects of one store: Pop reuses the newest pooled object after resetting it, or
 * builds a new one for file_.
 */
#include "engine/storage/page_stack.h"

namespace molvex {

std::unique_ptr<TPage> TPageStack::Pop() {
  if (pool_.empty()) return std::make_unique<TPage>(file_);
  std::unique_ptr<TPage> page = std::move(pool_.back());
  pool_.pop_back();
  page->Clear();
  page->ResetPins();
  // A reused object still carries the recency links and Referenced flag from its last use, so they
  // are cleared here.
  page->RecentPrior = nullptr;
  page->RecentNext = nullptr;
  page->Referenced = false;
  return page;
}

void TPageStack::Push(std::unique_ptr<TPage>& page) {
  if (page != nullptr && pool_.size() < kCapacity) pool_.push_back(std::move(page));
  page.reset();
}

}  // namespace molvex
