#pragma once
// Drag payloads as MIME data, and the drag cursors we draw ourselves.
//
// MakeDragMime puts the encoded payload under application/x-lumora-rows,
// its text (if any) as text/plain and its RTF (if any) as text/rtf; a
// payload without rows (the companion's drag of citations) carries only
// its text and RTF.
// ReadDragMime reads it back: our payload when it is there and sound (a
// damaged one counts as none), with whatever text and RTF came along, so
// that a drop from another program carries its plain text.
//
// The cursors: 1 insert (an arrow into a line), 2 add child (an arrow
// turning in under a line), 3 add (a plus), 4 refused (a barred circle),
// each beside the pointer's arrow, drawn on 32 by 32 pixels with the hot
// spot at the arrow's tip.

#include <QCursor>

#include "platform/ui/model/tree/drag_payload.h"
#include "platform/ui/model/tree/tree_drop.h"

class QMimeData;

namespace lumora::ui {

QMimeData* MakeDragMime(const DragPayload& payload);
DragPayload ReadDragMime(const QMimeData* mime);

QCursor DragCursorShape(DragCursor cursor);

}  // namespace lumora::ui
