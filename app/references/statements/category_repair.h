#pragma once
// The repair of reference category texts: "; " separates the categories,
// a blank inside a category is written "_", stray "_" and empty entries
// go. A pure function and a walk over the references.

#include <functional>
#include <string>
#include <string_view>

namespace lumora::references {

// The repaired text:
//  1. "__" becomes "_" until none is left; a lone "_" becomes empty; a
//     leading and a trailing "_" go;
//  2. "_; ", "; _" and "; ; " become "; " until none is left; a leading
//     "; " goes;
//  3. every blank other than the one of a "; " separator becomes "_".
std::string repairCategories(std::string_view text);

// The rows the repair walks (the references table, deleted rows included).
class ICategoryRows {
 public:
  virtual ~ICategoryRows() = default;
  virtual int Count() = 0;
  virtual void First() = 0;
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual std::string Categories() = 0;
  // Puts the row into editing with the new text and posts it.
  virtual void WriteCategories(const std::string& text) = 0;
};

struct TRepairProgress {
  std::function<void(int maximum)> Start;
  std::function<void()> Step;
  std::function<void()> Done;
};

// Walks every row: a non-empty Categories that the repair changes is
// written and posted; rows it leaves alone are not posted (their
// modification stamps stay). Progress: maximum the row count less one, a
// step per row, done at the end (also when a post fails). The number of
// rows posted.
int repairAllCategories(ICategoryRows& rows, const TRepairProgress& progress = {});

}  // namespace lumora::references
