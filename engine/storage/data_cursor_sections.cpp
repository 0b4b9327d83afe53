// TDataCursor: the sections that bracket cursor operations against other
// cursors, sessions and programs. Here: the navigation read section.

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"

namespace molvex {

bool TDataCursor::BeginNavigationRead() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return false;
  const bool changed = Table->BeginCursorRead();
  if (!changed && !TableChanged()) return false;
  Resynchronize();
  return true;
}

void TDataCursor::EndNavigationRead() {
  if (!Active || IsRemote() || Exclusive || ReadOnlyFiles) return;
  Table->EndCursorRead();
}

}  // namespace molvex
