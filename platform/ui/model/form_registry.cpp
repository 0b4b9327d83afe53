/*
 * Keeps window names in Add order; duplicates are kept and Remove drops only the first, so a name
 * added twice needs two Removes.
 */
#include "platform/ui/model/form_registry.h"

#include <algorithm>

namespace lumora::ui {

void FormRegistry::Add(const std::string& name) { names_.push_back(name); }

void FormRegistry::Remove(const std::string& name) {
  const auto it = std::find(names_.begin(), names_.end(), name);
  if (it != names_.end()) names_.erase(it);
}

bool FormRegistry::Contains(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

}  // namespace lumora::ui
