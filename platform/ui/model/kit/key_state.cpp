#include "platform/ui/model/kit/key_state.h"

namespace lumora::ui {

void KeyStateTracker::KeyDown(ModifierKey modifier) {
  switch (modifier) {
    case ModifierKey::Shift: shift_ = true; break;
    case ModifierKey::Ctrl: ctrl_ = true; break;
    case ModifierKey::Alt: alt_ = true; break;
    case ModifierKey::None: clean_ = false; return;
  }
  // A modifier pressed alone starts clean; a second one spoils it (the
  // "alone" answers check the other modifiers anyway).
  clean_ = (shift_ + ctrl_ + alt_) == 1;
}

void KeyStateTracker::KeyUp(ModifierKey modifier) {
  switch (modifier) {
    case ModifierKey::Shift: shift_ = false; break;
    case ModifierKey::Ctrl: ctrl_ = false; break;
    case ModifierKey::Alt: alt_ = false; break;
    case ModifierKey::None: return;
  }
  // Letting go of one of two modifiers does not make the other "alone".
  if (shift_ || ctrl_ || alt_) clean_ = false;
}

void KeyStateTracker::Clear() {
  shift_ = ctrl_ = alt_ = false;
  clean_ = false;
}

}  // namespace lumora::ui
