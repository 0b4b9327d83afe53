#pragma once
// The row drag cursors the inspectors and tree lists share: 1 "DRAG_INSERT"
// (before or after the target), 2 "DRAG_ADDCHILD" (under it as a child),
// 3 "DRAG_ADD" (at the end), drawn once and kept.

#include <QCursor>

namespace lumora::ui {

enum class DragCursorKind { Insert = 1, AddChild = 2, Add = 3 };

const QCursor& DragCursor(DragCursorKind kind);
// The cursor's name ("DRAG_INSERT", "DRAG_ADDCHILD", "DRAG_ADD").
const char* DragCursorName(DragCursorKind kind);

}  // namespace lumora::ui
