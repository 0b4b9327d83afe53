#pragma once
// Change generations: numbers that tell a cursor whether what it computed
// from a table (the active-records and range bitmaps, its view) still
// stands.
//
// Every change of a table that this process makes or learns of (a key
// inserted or deleted, a header changed or read again, a cache dropped, a
// record write, another session's change found by a header check) gives
// the table a new generation. The numbers come from one counter for the
// whole process, so a value is never handed out twice: not to another
// table, and not to the same table after it was closed and opened again.
// Equal generations therefore mean that nothing changed in between; a
// different one means only that something may have.

#include <cstdint>

namespace molvex {

// A generation no change has had yet: greater than every one before it,
// never 0 (which stands for "not known").
std::uint64_t NextChangeGeneration();

}  // namespace molvex
