#pragma once
// TForm_dbBackup: the window of "Database Backup" (IDbBackupView) over
// TForm_dbBackupController. Layout:
//
//   Where to backup the current database:
//   [Edit_backupDir                              ] [Browse...]
//   [x] Backup database on exit Lumora
//   +- Recommendataion -----------------------------------------+
//   | the recommendation text                                    |
//   | The database folder of currently opened database:          |
//   | Label_dbFolder                                             |
//   +------------------------------------------------------------+
//               [&Backup Now] [&Close] [&Help]  (hidden: Alternate)
//   [ProgressBar1 ................................................]
//
// Made with its controller (File | Database | Backup Database...), its
// close runs the controller's close handler. Made as a view alone, for the
// unattended backup at close, the caller's controller drives it and runs
// the close handler itself.

#include <memory>

#include "app/core/form_db_backup_controller.h"
#include "platform/ui/form_base.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace lumora::core {

class Maintenance;
class TDataModule1;

class TForm_dbBackup : public ui::TDialogBase, public IDbBackupView {
 public:
  // The dialog with its own controller.
  TForm_dbBackup(const ui::Services& services, TDataModule1& dataModule, Maintenance& maintenance,
                 QWidget* parent = nullptr);
  // The window alone, driven by a controller outside.
  explicit TForm_dbBackup(const ui::Services& services, QWidget* parent = nullptr);
  ~TForm_dbBackup() override;

  TForm_dbBackupController* Controller() const { return controller_.get(); }

  // --- IDbBackupView ------------------------------------------------------------
  void SetBackupOnExit(bool checked) override;
  bool BackupOnExit() const override;
  void SetBackupFolderText(const std::string& text) override;
  void SetDatabaseFolderText(const std::string& text) override;
  void SetRecommendationVisible(bool visible) override;
  void SetProgress(int max, int position) override;
  void Show() override;
  void Close() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void Build();
  void Closing();

  std::unique_ptr<TForm_dbBackupController> controller_;
  bool closing_ = false;
  bool settingText_ = false;
  QLineEdit* Edit_backupDir = nullptr;
  QCheckBox* CheckBox_backupOnExit = nullptr;
  QGroupBox* GroupBox_recommendation = nullptr;
  QLabel* Label_dbFolder = nullptr;
  QListWidget* FileListBox1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
};

// File | Database | Backup Database...: the dialog, modal.
void ShowDbBackup(const ui::Services& services, TDataModule1& dataModule, Maintenance& maintenance,
                  QWidget* parent = nullptr);

}  // namespace lumora::core
