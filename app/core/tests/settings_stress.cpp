// Two processes writing different keys of one settings table at once: no
// update is lost, and each key ends with the last value its writer set.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/settings.h"
#include "app/core/tests/settings_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "testing/forked_child.h"

namespace lumora::core {
namespace {

// Each writer makes three calls per round, so with 60 rounds a child makes 180 calls on the one
// shared table.
constexpr int kRounds = 60;

struct SettingsStress : testing::SettingsTest {};

TEST_F(SettingsStress, TwoProcessesLoseNoUpdate) {
  // The parent's table and sessions are closed before the children start, so the parent holds
  // nothing open while they write.
  Table.reset();
  molvex::Sessions().DeactivateAll();
  const auto writer = [this](const std::string& name) {
    return [this, name](const lumora::testing::TForkedChild::TReport&) -> std::int32_t {
      // Each child opens its own Table_ini and, before returning 0, releases it and deactivates
      // its sessions.
      auto table = OpenIni();
      Settings s(*table);
      for (int i = 1; i <= kRounds; ++i) {
        s.updateOrInsert(name + " counter", std::to_string(i));
        s.readOrInsert(name + " key " + std::to_string(i), std::to_string(i));
        // Both writers update the same "shared new i" keys, so each of those keys ends holding the
        // name of whichever writer wrote last.
        s.updateOrInsert("shared new " + std::to_string(i), name);
      }
      table.reset();
      molvex::Sessions().DeactivateAll();
      return 0;
    };
  };
  // Both children get the same 120 and run at the same time; each must report result 0.
  lumora::testing::TForkedChild a(writer("a"), 120);
  lumora::testing::TForkedChild b(writer("b"), 120);
  EXPECT_EQ(a.Wait().Describe(), "result 0");
  EXPECT_EQ(b.Wait().Describe(), "result 0");

  // The parent reopens the table only after both children have finished. It then checks that each
  // counter reached kRounds, that each private key holds its round number, and that each shared
  // key exists with "a" or "b".
  Table = OpenIni();
  Settings s(*Table);
  for (const std::string name : {"a", "b"}) {
    EXPECT_EQ(s.read(name + " counter"), std::to_string(kRounds)) << name;
    for (int i = 1; i <= kRounds; ++i) EXPECT_EQ(s.read(name + " key " + std::to_string(i)), std::to_string(i));
  }
  for (int i = 1; i <= kRounds; ++i) {
    const auto shared = s.read("shared new " + std::to_string(i));
    ASSERT_TRUE(shared.has_value()) << i;
    EXPECT_TRUE(*shared == "a" || *shared == "b");
  }
}

}  // namespace
}  // namespace lumora::core
