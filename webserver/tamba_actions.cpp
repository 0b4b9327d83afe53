/*
 * Keeps the ordered list of action items and routes a request to them. Add gives each new item the
 * first free numbered name, and the setters keep names unique and path prefixes normalized.
 * Dispatch walks the list in order and compares against the upper-cased path that SetPathInfo
 * stores. Each item holds a reference to its owning collection, so SetDefault and SetName can see
 * the other items.
 */
#include "webserver/tamba_actions.h"

#include <stdexcept>

#include "platform/data/utf8_text.h"
#include "webserver/tamba_request.h"

namespace lumora::web {

TTambaActionItem::TTambaActionItem(TTambaActionItems& owner) : owner_(owner) {}

void TTambaActionItem::SetDefault(bool value) {
  if (value) {
    // Clears every item, this one included, before storing the value, so a true leaves at most one
    // default.
    for (const auto& item : owner_.items_) item->default_ = false;
  }
  default_ = value;
}

void TTambaActionItem::SetName(std::string value) {
  // A name that differs only in case returns here and keeps the old spelling: "Item1" to "ITEM1"
  // stores nothing.
  if (SameNameText(value, name_)) return;
  for (const auto& item : owner_.items_) {
    if (item.get() != this && SameNameText(item->name_, value)) throw std::runtime_error("Error: Duplicate Action Name");
  }
  name_ = std::move(value);
}

void TTambaActionItem::SetPathInfo(std::string value) {
  for (char& c : value) {
    if (c == '\\') c = '/';
  }
  // An empty value becomes "/", which is a prefix of every request path.
  if (value.empty() || value.front() != '/') value.insert(value.begin(), '/');
  if (SameNameText(value, pathInfo_)) return;
  pathInfo_ = std::move(value);
  // Dispatch compares only this upper-cased copy, so it must follow every change of pathInfo_.
  upperPathInfo_ = Utf8UpperCase(pathInfo_);
}

TTambaActionItems::TTambaActionItems() = default;
TTambaActionItems::~TTambaActionItems() = default;

TTambaActionItem& TTambaActionItems::Add() {
  auto item = std::make_unique<TTambaActionItem>(*this);
  // Tries TambaActionItem1, 2, … until Find misses. The new item is not in items_ yet, so it
  // cannot match itself. With items 1 and 3 present, the new one gets 2.
  for (int n = 1;; ++n) {
    const std::string name = "TambaActionItem" + std::to_string(n);
    if (Find(name) == nullptr) {
      item->name_ = name;
      break;
    }
  }
  items_.push_back(std::move(item));
  return *items_.back();
}

void TTambaActionItems::Delete(int index) {
  // Out-of-range indexes are ignored. Erasing destroys the item, so references returned by Add or
  // Items no longer refer to it.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TTambaActionItem* TTambaActionItems::Find(std::string_view name) {
  for (const auto& item : items_) {
    if (SameNameText(item->name_, name)) return item.get();
  }
  return nullptr;
}

bool TTambaActionItems::Dispatch(TTambaRequest& request, TTambaResponse& response) {
  const std::string path = Utf8UpperCase(request.PathInfo());
  TTambaActionItem* defaultItem = nullptr;
  for (const auto& item : items_) {
    // The first default item is remembered even when it is disabled or its path does not match.
    if (item->default_ && defaultItem == nullptr) defaultItem = item.get();
    // For a request path shorter than the item's prefix, the compared slice is shorter, so it
    // never equals the prefix.
    if (!item->enabled_ || path.compare(0, item->upperPathInfo_.size(), item->upperPathInfo_) != 0) continue;
    if (!item->OnAction) continue;
    bool handled = false;
    item->OnAction(*item, request, response, handled);
    if (handled) return true;
  }
  // The fallback runs only after the whole list has failed, and its handled flag is the result.
  if (defaultItem != nullptr && defaultItem->OnAction) {
    bool handled = false;
    defaultItem->OnAction(*defaultItem, request, response, handled);
    return handled;
  }
  return false;
}

}  // namespace lumora::web
