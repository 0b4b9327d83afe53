/*
 * Keeps one process-wide handler behind a mutex and passes exceptions to it. With no handler set,
 * the message goes to standard error, or "Unknown exception" for an exception not derived from
 * std::exception.
 */
#include "platform/data/app_exception.h"

#include <cstdio>
#include <mutex>

#include "platform/data/abort.h"

namespace lumora {

namespace {

std::mutex gHandlerLock;
TApplicationExceptionHandler gHandler;

void DefaultHandler(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

}  // namespace

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlerLock);
  TApplicationExceptionHandler previous = std::move(gHandler);
  gHandler = std::move(handler);
  return previous;
}

void HandleApplicationException(const std::exception_ptr& error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
  // The handler is copied under the lock and called after the lock is released, so a handler that
  // itself sets a handler does not block on the non-recursive mutex.
  TApplicationExceptionHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    handler = gHandler;
  }
  if (handler)
    handler(error);
  else
    DefaultHandler(error);
}

}  // namespace lumora
