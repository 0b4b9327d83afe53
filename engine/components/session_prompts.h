#pragma once
// The two questions a session may have to ask a person: a table password
// (the password dialog) and the login of a remote session. Windows install
// their prompt; without one, nobody answers and both questions are
// declined. Tests install scripted fakes.

#include <string>

namespace molvex {

class TMolvexSession;

class TMolvexPasswordPrompt {
 public:
  virtual ~TMolvexPasswordPrompt() = default;
  // Shows the password dialog for session (TMolvexPasswordDialogController
  // holds its logic); true when it closed with OK.
  virtual bool Execute(TMolvexSession& session) = 0;
};

class TMolvexLoginPrompt {
 public:
  virtual ~TMolvexLoginPrompt() = default;
  // Asks for the user name and password of a remote login, both shown and
  // given back in place; true when the person pressed OK.
  virtual bool Execute(std::string& userName, std::string& password) = 0;
};

// Installs the process's prompt (nil: none) and returns the one it
// replaces. The caller keeps ownership and uninstalls it before freeing it.
TMolvexPasswordPrompt* SetPasswordPrompt(TMolvexPasswordPrompt* prompt);
TMolvexPasswordPrompt* PasswordPrompt();
TMolvexLoginPrompt* SetLoginPrompt(TMolvexLoginPrompt* prompt);
TMolvexLoginPrompt* LoginPrompt();

}  // namespace molvex
