#pragma once
// The folder list page's inspector dxDBInspector_fldRec over the folder
// data source: the folder's name, type, ID, parent, kind, description and
// its "Detail" row (Fld_sql), divider at 101 pixels. In a file of its own
// because the inspector's headers and the tree list's each declare a
// DropZone of their own and cannot meet in one file.

#include <memory>

class QWidget;

namespace lumora {
class TDataSource;
}

namespace lumora::core {

class FolderInspector {
 public:
  FolderInspector(TDataSource& source, QWidget* parent);
  ~FolderInspector();
  FolderInspector(const FolderInspector&) = delete;
  FolderInspector& operator=(const FolderInspector&) = delete;

  QWidget* Widget() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora::core
