/*
 * Builds the folder inspector's rows, each bound by field name to the one data source, and a
 * DbInspector widget over them. Impl owns the rows, and the widget is built over impl_->rows. The
 * destructor therefore deletes the widget explicitly while impl_, and with it the rows, is still
 * alive.
 */
#include "app/core/forms/folder_inspector.h"

#include "platform/ui/inspector/db_inspector.h"
#include "platform/ui/model/inspector/inspector_rows.h"

namespace lumora::core {

struct FolderInspector::Impl {
  ui::InspectorRows rows;
  ui::DbInspector* view = nullptr;
};

FolderInspector::FolderInspector(TDataSource& source, QWidget* parent) : impl_(std::make_unique<Impl>()) {
  // Each row uses the field as both its name and its field name; the editor is plain text unless
  // given.
  auto row = [&source](const char* field, const char* caption, ui::EditorKind kind = ui::EditorKind::Text) {
    ui::InspectorRow r;
    r.name = field;
    r.caption = caption;
    r.source = &source;
    r.fieldName = field;
    r.kind = kind;
    return r;
  };
  impl_->rows.Add(row("Folder", "Folder"));
  impl_->rows.Add(row("Fld_type", "Type"));
  impl_->rows.Add(row("Folder_ID", "Folder ID"));
  impl_->rows.Add(row("Parent", "Parent"));
  impl_->rows.Add(row("Fld_search", "Kind"));
  impl_->rows.Add(row("Description", "Description", ui::EditorKind::Memo));
  ui::InspectorRow detail = row("Fld_sql", "Detail", ui::EditorKind::Memo);
  // Only the Detail row sizes itself to its content.
  detail.autoHeight = true;
  impl_->rows.Add(detail);
  impl_->rows.captionWidth = 101;
  impl_->rows.MarkDesigned();
  // The widget also gets a Qt parent; deleting a QObject detaches it from its parent, so the
  // explicit delete in the destructor frees it once.
  impl_->view = new ui::DbInspector(impl_->rows, parent);
  impl_->view->setObjectName("dxDBInspector_fldRec");
  impl_->view->SetDefaultRowHeightFromFont();
}

// The view goes before the rows it shows.
FolderInspector::~FolderInspector() { delete impl_->view; }

// Owned by this object and valid until it is destroyed.
QWidget* FolderInspector::Widget() const { return impl_->view; }

}  // namespace lumora::core
