#include "app/core/setting_keys.h"

namespace lumora::core {

namespace {
constexpr SettingKind T = SettingKind::kText;
constexpr SettingKind I = SettingKind::kInteger;
constexpr SettingKind B = SettingKind::kOnOff;
constexpr SettingRule V = SettingRule::kValue;
constexpr SettingRule S = SettingRule::kSwitch;
constexpr SettingRule Y = SettingRule::kEqualsYes;
constexpr SettingShutdownWrite N = SettingShutdownWrite::kNone;
constexpr SettingShutdownWrite P = SettingShutdownWrite::kUpdateIfPresent;
constexpr SettingShutdownWrite U = SettingShutdownWrite::kUpdateOrInsert;
}  // namespace

const SettingKey kSettingKeys[kSettingKeyCount] = {
    // Read when the data module is created, in this order.
    {"full text search hits", I, "", false, V, N},
    {"user name", T, "", false, V, N},
    {"real time indexing full text", B, "yes", false, S, N},
    {"real time indexing lookup", B, "no", false, S, N},
    {"enable undo delete", B, "no", false, S, N},
    {"force buffer flush", B, "no", true, S, N},
    {"auto update File_as", B, "no", true, S, N},
    {"show snapshots", B, "no", true, S, N},
    // Read when the main frame is created and shown.
    {"application statusbar", B, "yes", true, S, P},
    {"tabPane lastCatID", I, "0", true, V, P},
    {"format double byte", B, "no", true, S, N},
    {"search folder inherits parent", B, "yes", true, Y, N},
    {"adopt categories for new rec", B, "no", true, Y, N},
    {"read only zoom", I, "100", true, V, N},
    {"advanced srch case insensitive", B, "yes", true, Y, N},
    {"form_center font name", T, "", false, V, N},
    {"form_center font size", I, "", false, V, N},
    {"form_center width", I, "", false, V, P},
    {"form_center height", I, "", false, V, P},
    {"form_center left", I, "202", true, V, P},
    {"form_center top", I, "110", true, V, P},
    {"form_center windowstate", T, "wsNormal", true, V, P},
    {"last fldFilter", T, "", true, V, P},
    {"last module", T, "References", true, V, P},
    {"last folder", I, "", false, V, U},
    {"add category if not exist", B, "no", true, S, N},
    // The backup dialog's: read when it opens, written (update when
    // present) when it closes.
    {"backup on exit", B, "no", false, S, N},
    // The Links window and the recycle bin: read when they are made or
    // shown, written (update when present) when they close.
    {"form_link linkSrchCalDateFld", T, "Date_created", true, V, P},
    {"form_link panelTabsWidth", I, "226", true, V, P},
    {"form_link linkGridView", T, "Simple List", true, V, P},
    {"form_deleted delSrchCalDateFld", T, "Date_created", true, V, P},
    {"form_deleted panelTabsWidth", I, "226", true, V, P},
    {"form_deleted preview show", T, "bottom", true, V, P},
    {"form_deleted preview header", B, "yes", true, Y, P},
    {"form_deleted deletedGridView", T, "Simple List", true, V, P},
    // The record-choice dialog's: stored when it closes.
    {"bib_link bi-direction", B, "yes", true, Y, U},
};

const SettingKey* FindSettingKey(std::string_view name) {
  for (const SettingKey& k : kSettingKeys)
    if (name == k.Name) return &k;
  return nullptr;
}

}  // namespace lumora::core
