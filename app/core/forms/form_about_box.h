#pragma once
// TForm_AboutBox: "About Lumora", a fixed dialog that stays on top and is
// centred on the screen: the version label "Lumora 8.0" (a click shows or
// hides the second picture panel), a picture and the legal notice, and the
// buttons "&OK", "&Tech Support..." (the maker's support page; disabled
// when Global/makerPages.txt names none) and "&System Info..." (the
// system facts through the dialog service).

#include <functional>
#include <string>

#include "platform/ui/form_base.h"

class QLabel;
class QPushButton;

namespace lumora::core {

inline constexpr const char* kAboutCaption = "About Lumora";
inline constexpr const char* kAboutVersion = "Lumora 8.0";
inline constexpr const char* kAboutNotice =
    "Copyright (C) Harnwick Software. All rights reserved.\n"
    "This program is protected by copyright law. Copying or passing it on, in whole or in part, "
    "without the maker's permission is not allowed.";

class TForm_AboutBox : public ui::TDialogBase {
 public:
  // supportAddress: the maker's support page ("" disables the button);
  // openAddress opens it.
  TForm_AboutBox(const ui::Services& services, std::string supportAddress,
                 std::function<void(const std::string& address)> openAddress, QWidget* parent = nullptr);

  void Label_versionClick();
  void Button_techSupportClick();
  void Button_sysInfoClick();
  bool SecondPanelVisible() const;

 private:
  std::string supportAddress_;
  std::function<void(const std::string&)> openAddress_;
  QLabel* Label_version = nullptr;
  QWidget* Panel_picture2 = nullptr;
  QPushButton* Button_techSupport = nullptr;
};

// Shows the about box modally and frees it.
void ShowAboutBox(const ui::Services& services, const std::string& supportAddress,
                  std::function<void(const std::string& address)> openAddress, QWidget* parent = nullptr);

}  // namespace lumora::core
