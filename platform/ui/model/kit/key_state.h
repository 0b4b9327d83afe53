#pragma once
// IKeyState: which modifier keys are held, as the lists' handlers ask it.
// "Alt alone" and "Ctrl alone" mean that the key is held with no other
// modifier and that no other key has gone down since it was pressed: Alt
// held for a folder click means "and", Ctrl held through a drag means
// "move", and neither holds for Alt+F or Ctrl+C. Mouse buttons do not
// count as keys (the move is a Ctrl-drag).
//
// KeyStateTracker is the logic, fed key and mouse events (the Qt side feeds
// it from an application event filter); FakeKeyState is set by tests.

namespace lumora::ui {

class IKeyState {
 public:
  virtual ~IKeyState() = default;
  virtual bool Shift() const = 0;
  virtual bool Ctrl() const = 0;
  virtual bool Alt() const = 0;
  virtual bool AltAlone() const = 0;
  virtual bool CtrlAlone() const = 0;
};

enum class ModifierKey { None, Shift, Ctrl, Alt };

class KeyStateTracker : public IKeyState {
 public:
  // A key went down or up; modifier is the key itself when it is one.
  void KeyDown(ModifierKey modifier);
  void KeyUp(ModifierKey modifier);
  // The window lost the keyboard: nothing is held any more.
  void Clear();

  bool Shift() const override { return shift_; }
  bool Ctrl() const override { return ctrl_; }
  bool Alt() const override { return alt_; }
  bool AltAlone() const override { return alt_ && !ctrl_ && !shift_ && clean_; }
  bool CtrlAlone() const override { return ctrl_ && !alt_ && !shift_ && clean_; }

 private:
  bool shift_ = false, ctrl_ = false, alt_ = false;
  // No other key since the last modifier went down.
  bool clean_ = false;
};

class FakeKeyState : public IKeyState {
 public:
  bool shift = false, ctrl = false, alt = false, altAlone = false, ctrlAlone = false;
  bool Shift() const override { return shift; }
  bool Ctrl() const override { return ctrl; }
  bool Alt() const override { return alt; }
  bool AltAlone() const override { return altAlone; }
  bool CtrlAlone() const override { return ctrlAlone; }
};

}  // namespace lumora::ui
