#pragma once
// Engine start-up and shut-down, and the default session.
//
// States of the engine:
//  1. loaded: the support library's unit start-up has run
//     (engine_library.h); not initialised, no default session;
//  2. initialised (InitializeEngine): the library objects exist (node pool,
//     bitmap pool, character maps, file list) and the default session;
//  3. loaded again (FinalizeEngine): the default session and the library
//     objects are freed. InitializeEngine may run again and builds fresh
//     ones.
// EngineInitialized is set only once everything of state 2 exists: a
// start-up that fails part-way gives back what it built and leaves the
// engine in state 1.
//
// How the session components use these calls: the default component
// session calls InitializeEngine and takes DefaultEngineSession; every
// other one gets its own session from CreateEngineSession. A component
// session made current calls SetDefaultEngineSession with its session. On
// deactivation a session makes its own engine session the default again,
// closes its databases and then calls FinalizeEngine (the default component
// session) or FreeEngineSession.
//
// No lock: the callers serialise these calls under their own lock, from
// the thread that activates or deactivates a session.

#include <cstdint>

namespace molvex {

class TDataSession;

// Builds the library objects and the default session; does nothing when the
// engine is initialised. A failure gives back what was built and passes on.
void InitializeEngine();
// Frees the session the engine made at start-up (the caller has made it the
// default again), then the library objects; does nothing unless
// initialised.
void FinalizeEngine();
bool EngineInitialized();

// The default session; raises 10758 when the engine is not initialised.
TDataSession* DefaultEngineSession();
// Makes session the default; the previous default is not freed.
void SetDefaultEngineSession(TDataSession* session);

// A new session. The components always pass 0; a number other than 0 makes
// a host session (a server hosting the engine).
void CreateEngineSession(TDataSession*& session, std::int32_t sessionNumber);
// Frees session and sets it to nil; nil does nothing. The engine forgets a
// session freed here, so that neither DefaultEngineSession nor
// FinalizeEngine can reach it afterwards.
void FreeEngineSession(TDataSession*& session);

}  // namespace molvex
