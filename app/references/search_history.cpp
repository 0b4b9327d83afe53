#include "app/references/search_history.h"

#include "platform/data/strings.h"

namespace lumora::references {

void PromoteHistory(TStrings& history, const std::string& text, int limit) {
  history.BeginUpdate();
  const int at = history.IndexOf(text);
  // An entry found moves as it stands, in the case it was first typed.
  const std::string entry = at >= 0 ? history.Get(at) : text;
  if (at >= 0) history.Delete(at);
  history.Insert(0, entry);
  if (history.Count() > limit) history.Delete(limit);
  history.EndUpdate();
}

}  // namespace lumora::references
