#pragma once
// What every window is handed: one Services value with the program's
// dialogs, busy state, event pump, clipboard, shell, help, registry,
// paths, clock and open-window registry. Windows reach these only through
// it, never through toolkit statics, so a test hands a window fakes.

namespace lumora::sys {
class Clock;
class IHelp;
class IShell;
class InstallPaths;
class RegistryBackend;
}  // namespace lumora::sys

namespace lumora::ui {

class BusyState;
class FormRegistry;
class IBusyUi;
class IClipboard;
class IDialogs;
class IEventPump;

struct Services {
  IDialogs* Dialogs = nullptr;
  IBusyUi* Busy = nullptr;
  BusyState* BusyRule = nullptr;
  IEventPump* Pump = nullptr;
  IClipboard* Clipboard = nullptr;
  sys::IShell* Shell = nullptr;
  sys::IHelp* Help = nullptr;
  sys::RegistryBackend* Registry = nullptr;
  const sys::InstallPaths* Paths = nullptr;
  sys::Clock* Clock = nullptr;
  FormRegistry* Forms = nullptr;
};

}  // namespace lumora::ui
