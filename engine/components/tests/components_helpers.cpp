/*
 * Implements the fixture's tear-down and a helper that turns a thrown lumora::EDatabaseError into
 * its message.
 */
#include "engine/components/tests/components_helpers.h"

#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/session_prompts.h"
#include "platform/data/database_error.h"

namespace molvex::testing {

void ComponentsTest::TearDown() {
  SetPasswordPrompt(nullptr);
  SetLoginPrompt(nullptr);
  Sessions().DeactivateAll();
}

std::string DatabaseErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const lumora::EDatabaseError& e) {
    return e.what();
  }
  return {};
}

}  // namespace molvex::testing
