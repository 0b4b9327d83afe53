/*
 * Gives each toolbar window interface its defaulted virtual destructor, defined here rather than
 * inline in the header.
 */
#include "app/core/toolbars/toolbar_windows.h"

namespace lumora::core {

IFastSearchWindow::~IFastSearchWindow() = default;
IViewWindow::~IViewWindow() = default;
IWriterWindow::~IWriterWindow() = default;
IStylePreview::~IStylePreview() = default;
ICompositionBoxes::~ICompositionBoxes() = default;
ILibraryPages::~ILibraryPages() = default;
IToolbarWindows::~IToolbarWindows() = default;

}  // namespace lumora::core
