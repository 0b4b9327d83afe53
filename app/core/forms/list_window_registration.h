#pragma once
// The Links window ("form_link") and the recycle bin ("form_deleted")
// registered with the module window factory in place of their
// placeholders, and their commands on the main frame's "Links" and
// "Deleted" bars. The windows reach the main frame through frame(), which
// answers nullptr until the frame exists.

#include <functional>

namespace lumora::ui {
struct Services;
}

namespace lumora::core {

class MainFrameController;
class ModuleWindowFactory;
class TDataModule1;

void RegisterListWindows(ModuleWindowFactory& factory, TDataModule1& dataModule, const ui::Services& services,
                         std::function<MainFrameController*()> frame);

}  // namespace lumora::core
