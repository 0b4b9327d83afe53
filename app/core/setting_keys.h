#pragma once
// The keys of the settings table that start-up, shut-down and database
// administration use, in one place: the data module and the main frame
// read their names, defaults and rules from here.
//
//   column      | meaning
//   ------------+----------------------------------------------------------
//   Name        | the key ("form_center left")
//   Kind        | text, integer or on/off
//   Default     | the value used when the key is missing ("" none)
//   Inserted    | a missing key is inserted with Default when read
//   Rule        | how an on/off value is read: switch or equals yes
//   AtShutdown  | written when the program ends: not, update when
//               | present, or update or insert

#include <cstddef>
#include <string_view>

namespace lumora::core {

enum class SettingKind { kText, kInteger, kOnOff };
enum class SettingRule { kValue, kSwitch, kEqualsYes };
enum class SettingShutdownWrite { kNone, kUpdateIfPresent, kUpdateOrInsert };

struct SettingKey {
  const char* Name;
  SettingKind Kind;
  const char* Default;
  bool Inserted;
  SettingRule Rule;
  SettingShutdownWrite AtShutdown;
};

inline constexpr std::size_t kSettingKeyCount = 36;
extern const SettingKey kSettingKeys[kSettingKeyCount];

// The row of a key; nullptr for a key not in the table.
const SettingKey* FindSettingKey(std::string_view name);

}  // namespace lumora::core
