#include "engine/storage/engine_startup.h"

#include <memory>

#include "engine/storage/data_session.h"
#include "engine/support/engine_error.h"
#include "engine/support/engine_library.h"

namespace molvex {

namespace {

bool gEngineInitialized = false;
// The session InitializeEngine made; the engine owns it.
TDataSession* gEngineSession = nullptr;
TDataSession* gDefaultSession = nullptr;

}  // namespace

void InitializeEngine() {
  if (gEngineInitialized) return;
  InitializeLibrary();
  std::unique_ptr<TDataSession> session;
  try {
    session = std::make_unique<TDataSession>(false);
  } catch (...) {
    FinalizeLibrary();
    throw;
  }
  gEngineSession = session.release();
  gDefaultSession = gEngineSession;
  gEngineInitialized = true;
}

void FinalizeEngine() {
  if (!gEngineInitialized) return;
  // The session the engine made, not whichever is the default: a session a
  // component made is that component's to free, and freeing it here would
  // free it twice.
  delete gEngineSession;
  gEngineSession = nullptr;
  gDefaultSession = nullptr;
  FinalizeLibrary();
  gEngineInitialized = false;
}

bool EngineInitialized() { return gEngineInitialized; }

TDataSession* DefaultEngineSession() {
  if (!gEngineInitialized) RaiseEngineError(MOLVEX_NOTINITIALIZED);
  return gDefaultSession;
}

void SetDefaultEngineSession(TDataSession* session) { gDefaultSession = session; }

void CreateEngineSession(TDataSession*& session, std::int32_t sessionNumber) {
  session = new TDataSession(sessionNumber != 0);
}

void FreeEngineSession(TDataSession*& session) {
  if (session == nullptr) return;
  if (session == gDefaultSession) gDefaultSession = nullptr;
  if (session == gEngineSession) gEngineSession = nullptr;
  delete session;
  session = nullptr;
}

}  // namespace molvex
