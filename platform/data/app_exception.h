#pragma once
// The process-wide application exception handler: the place where an
// exception that ends a user action is shown. By default it writes the
// message to standard error; the desktop program sets a handler that shows
// a message box. EAbort passes unshown, whatever the handler.

#include <exception>
#include <functional>

namespace lumora {

using TApplicationExceptionHandler = std::function<void(const std::exception_ptr& error)>;

// Sets the handler (none restores the default); returns the previous one.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler);

// Hands an exception to the handler; an EAbort goes nowhere.
void HandleApplicationException(const std::exception_ptr& error);

}  // namespace lumora
