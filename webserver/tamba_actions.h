#pragma once
// The action items of a server (TTamba::Actions) and the dispatch of a
// request to them.
//
// An item takes part in a dispatch when it is enabled and its PathInfo,
// upper-cased, begins the request's path info, upper-cased ("/" takes
// every path, "/ln_fld" also "/ln_fld_edit"). Items are tried in their
// order; the first whose OnAction sets handled wins. When none did, the
// default item's handler is called once more whatever its Enabled and
// PathInfo (so a "/" default is called twice for a path nothing handles).
//
// Items are set up before the server is activated and not changed while
// it runs; dispatches on many threads read them at once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::web {

class TTambaActionItems;
class TTambaActionItem;
class TTambaRequest;
class TTambaResponse;

using TTambaActionEvent =
    std::function<void(TTambaActionItem& sender, TTambaRequest& request, TTambaResponse& response, bool& handled)>;

class TTambaActionItem {
 public:
  explicit TTambaActionItem(TTambaActionItems& owner);

  bool Default() const { return default_; }
  // True clears Default on every other item of the collection.
  void SetDefault(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  const std::string& Name() const { return name_; }
  // An unchanged name (without regard to case) does nothing; a name another
  // item has raises "Error: Duplicate Action Name".
  void SetName(std::string value);
  const std::string& PathInfo() const { return pathInfo_; }
  // "\" becomes "/" and a leading "/" is added; stored only when it
  // differs from the current value without regard to case.
  void SetPathInfo(std::string value);
  TTambaActionEvent OnAction;

 private:
  friend class TTambaActionItems;
  TTambaActionItems& owner_;
  bool default_ = false;
  bool enabled_ = true;
  std::string name_;
  std::string pathInfo_;
  std::string upperPathInfo_;
};

class TTambaActionItems {
 public:
  TTambaActionItems();
  ~TTambaActionItems();
  TTambaActionItems(const TTambaActionItems&) = delete;
  TTambaActionItems& operator=(const TTambaActionItems&) = delete;

  // A new item named by the first free "TambaActionItem%d".
  TTambaActionItem& Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TTambaActionItem& Items(int index) { return *items_.at(static_cast<std::size_t>(index)); }
  void Delete(int index);
  // The item of that name without regard to case, or none.
  TTambaActionItem* Find(std::string_view name);

  // Whether an item handled the request.
  bool Dispatch(TTambaRequest& request, TTambaResponse& response);

 private:
  friend class TTambaActionItem;
  std::vector<std::unique_ptr<TTambaActionItem>> items_;
};

}  // namespace lumora::web
