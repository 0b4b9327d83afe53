/*
 * Provides the real sleep that TSessionSettings::SleepFor falls back to.
 */
#include "engine/storage/session_settings.h"

#include <chrono>
#include <thread>

namespace molvex {

void SleepMilliseconds(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace molvex
