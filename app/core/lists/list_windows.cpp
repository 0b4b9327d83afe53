/*
 * Gives the two list interfaces their defaulted virtual destructors.
 */
#include "app/core/lists/list_windows.h"

namespace lumora::core {

IListFrame::~IListFrame() = default;
IListWindow::~IListWindow() = default;

}  // namespace lumora::core
