#pragma once
// Where our own lumora:// links go: the main frame's command interface
// implements it (HandleParameter), so a preview hands over the clicked
// address unchanged, with the origin "preview".

#include <string>

namespace lumora::ui {

class ICommandSink {
 public:
  virtual ~ICommandSink();
  virtual void execute(const std::string& url, const std::string& origin) = 0;
};

}  // namespace lumora::ui
