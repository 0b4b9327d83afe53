#pragma once
// KeyStateFilter: IKeyState for the window programs, an application event
// filter feeding a KeyStateTracker from every key press and release (auto
// repeats aside); leaving the application clears it, since the releases
// then go elsewhere.

#include <QObject>

#include "platform/ui/model/kit/key_state.h"

namespace lumora::ui {

class KeyStateFilter : public QObject, public IKeyState {
  Q_OBJECT

 public:
  // Installs itself on the application.
  explicit KeyStateFilter(QObject* parent = nullptr);
  ~KeyStateFilter() override;

  bool Shift() const override { return tracker_.Shift(); }
  bool Ctrl() const override { return tracker_.Ctrl(); }
  bool Alt() const override { return tracker_.Alt(); }
  bool AltAlone() const override { return tracker_.AltAlone(); }
  bool CtrlAlone() const override { return tracker_.CtrlAlone(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Seen {
    const QEvent* event = nullptr;
    int type = 0;
    int key = 0;
    unsigned long long timestamp = 0;
    bool operator==(const Seen&) const = default;
  };
  KeyStateTracker tracker_;
  Seen last_;
};

}  // namespace lumora::ui
