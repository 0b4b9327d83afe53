#pragma once
// The open-window registry (the main frame's OpenFormNames): the names of
// the windows that exist. A window's name is added when it is created and
// removed when it closes for good or is destroyed; callers test it before
// they create a shared window again or touch its controls. Names compare
// exactly, as the windows write them ("form_main", "form_import_export").

#include <string>
#include <vector>

namespace lumora::ui {

class FormRegistry {
 public:
  void Add(const std::string& name);
  // Removes one entry of name; nothing when it is missing.
  void Remove(const std::string& name);
  bool Contains(const std::string& name) const;
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace lumora::ui
