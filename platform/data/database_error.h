#pragma once
// The dataset framework's database error: the base of every error that a
// dataset or a database component raises. The engine's own exception
// derives from it, so application code can catch both alike.

#include <stdexcept>
#include <string>

namespace lumora {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message);
  ~EDatabaseError() override;
};

}  // namespace lumora
