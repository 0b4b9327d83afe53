/*
 * Keeps the process-wide password and login prompts in atomics. Each setter swaps in the new
 * pointer and returns the old one in a single step.
 */
#include "engine/components/session_prompts.h"

#include <atomic>

namespace molvex {

namespace {
std::atomic<TMolvexPasswordPrompt*> gPasswordPrompt{nullptr};
std::atomic<TMolvexLoginPrompt*> gLoginPrompt{nullptr};
}  // namespace

TMolvexPasswordPrompt* SetPasswordPrompt(TMolvexPasswordPrompt* prompt) { return gPasswordPrompt.exchange(prompt); }
TMolvexPasswordPrompt* PasswordPrompt() { return gPasswordPrompt.load(); }
TMolvexLoginPrompt* SetLoginPrompt(TMolvexLoginPrompt* prompt) { return gLoginPrompt.exchange(prompt); }
TMolvexLoginPrompt* LoginPrompt() { return gLoginPrompt.load(); }

}  // namespace molvex
