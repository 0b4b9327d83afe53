#pragma once
// Runs the writes of one record on a dataset that is in edit or insert
// state: when they fail, the pending edit is cancelled before the error
// goes on, so a shared dataset is never left half-edited.

#include <functional>

namespace lumora {
class TDataSet;
}

namespace lumora::notes {

void Guarded(TDataSet* d, const std::function<void()>& body);

}  // namespace lumora::notes
