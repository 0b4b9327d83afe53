#pragma once
// The support library's two levels of process-wide state.
//
// 1. Unit start-up and shut-down, when the engine's code comes into and
//    leaves the process. Loads are counted: only the first start-up and
//    the matching last shut-down act. A static object of the library runs
//    one pair, so the state exists before any engine code is called.
//    What the first start-up builds:
//     - the error lock and an empty last-error record (engine_error.h);
//     - the language list needs no building: LanguageNames is a constant
//       table;
//     - there is no random seed to set here: the reader bytes of the index
//       and BLOB files come from the storage core's generator
//       (lock_layout.h), which seeds itself from the clock at its first
//       draw.
// 2. The library objects, built by InitializeLibrary when the engine
//    starts (engine_startup.h in the storage core calls it) and freed by
//    FinalizeLibrary when it stops. Built in this order, freed in the
//    reverse one:
//     1. the expression node pool (expression_pool.h);
//     2. the record bitmap pool (records_bitmap.h);
//     3. the language character maps (language_char_maps.h);
//     4. the file list (file_list.h).
//    Each of them is also made on first use, so that code called before
//    start-up (and tests) works; start-up makes sure they exist, shut-down
//    frees them. Nothing of them may be in use while either runs.
//
// No lock: the storage core's start-up and shut-down are called from one
// thread at a time (the session components serialise them).

#include <cstdint>

namespace molvex {

void EngineUnitStartup();
void EngineUnitShutdown();
// How many start-ups are not yet matched by a shut-down.
int EngineUnitLoadCount();

// The library objects, in the order InitializeLibrary builds them.
enum class TLibraryObject : std::uint8_t { NodePool, BitmapPool, CharMaps, FileList };

// Called before each library object is built. Tests make it throw to see a
// start-up that fails part-way; nil (the default) calls nothing.
using TLibraryBuildHook = void (*)(TLibraryObject object);
void SetLibraryBuildHook(TLibraryBuildHook hook);

// Builds the four library objects. When one step fails, the objects built
// before it are freed again and the error passes on.
void InitializeLibrary();
// Frees the file list (and every file still in it), the character maps, the
// bitmap pool and the node pool.
void FinalizeLibrary();

}  // namespace molvex
