/*
 * Defines the out-of-line virtual destructors of the five window interfaces, each defaulted.
 */
#include "app/core/datamodule/module_windows.h"

namespace lumora::core {

IMainFrame::~IMainFrame() = default;
IReferencesWindow::~IReferencesWindow() = default;
IModuleWindow::~IModuleWindow() = default;
ICitationPreview::~ICitationPreview() = default;
ICompositionWindow::~ICompositionWindow() = default;

}  // namespace lumora::core
