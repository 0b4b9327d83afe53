#pragma once
// Shared pieces of the component tests: a fixture that leaves every
// session inactive (the engine stopped) after each test, and a message
// matcher for the framework's database errors.

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace molvex::testing {

struct ComponentsTest : ::testing::Test {
  void TearDown() override;
};

// The message of the lumora::EDatabaseError that action raised; empty when
// it raised none. Other exceptions pass through.
std::string DatabaseErrorText(const std::function<void()>& action);

}  // namespace molvex::testing
