#pragma once
// What the session and database components need of a dataset bound to
// them by name. The dataset base (TMolvexDBDataSet) implements it; the
// session and database components see their datasets only through it.
//
// Registration: a dataset that needs its database opens it through the
// session and registers with it (TMolvexDatabase::RegisterDataSet); it
// unregisters when the last of its database-use flags is cleared. Closing
// a database calls Disconnect on its registered datasets, the last
// registered first: the dataset closes and unregisters itself.

#include <string>

namespace molvex {

class TMolvexDataSetBinding {
 public:
  virtual ~TMolvexDataSetBinding() = default;

  // Closes the dataset; in doing so it unregisters from its database.
  virtual void Disconnect() = 0;

  virtual const std::string& GetSessionName() const = 0;
  // The SessionName writer with its state checks (an auto-session renaming
  // itself hands its new name through it).
  virtual void SetSessionName(const std::string& name) = 0;
  // Stores the name without the writer's checks (a dataset inserted into
  // the owner of an auto-session).
  virtual void AssignSessionName(const std::string& name) = 0;
};

}  // namespace molvex
