#pragma once
// The record editors of the main frame's openRecWin: RecordEditorFactory
// makes the editor a module registered for a kind, and for the kinds whose
// module has not registered one a TRecordPlaceholder: a top-level window
// named after the kind's editor class ("TForm_main_record"), freed when
// closed, showing the record's fields read-only in a field inspector and
// walking the handed-over list with First, Prior, Next and Last.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/core/mainframe/record_opening.h"
#include "platform/ui/form_base.h"

class QLabel;
class QPushButton;

namespace molvex {
class TMolvexQuery;
}

namespace lumora::core {

class TDataModule1;

class TRecordPlaceholder : public ui::TFormBase {
 public:
  TRecordPlaceholder(const ui::Services& services, const std::string& kind, const TRecordHandOver& handOver);
  ~TRecordPlaceholder() override;

  void First();
  void Prior();
  void Next();
  void Last();
  // The ID of the record shown ("" when the list is empty).
  std::string CurrentID() const;

 private:
  struct Impl;
  void Moved();

  std::string kind_;
  std::unique_ptr<Impl> impl_;
  QLabel* Label_record = nullptr;
  QPushButton* Button_first = nullptr;
  QPushButton* Button_prior = nullptr;
  QPushButton* Button_next = nullptr;
  QPushButton* Button_last = nullptr;
};

class RecordEditorFactory : public IRecordEditorFactory {
 public:
  // Makes, shows and returns a new editor that frees itself when closed.
  using TCreator = std::function<QWidget*(const TRecordHandOver& handOver)>;

  explicit RecordEditorFactory(const ui::Services& services) : services_(services) {}
  // The editors still open go with the factory (before the data they show).
  ~RecordEditorFactory() override;
  void Register(const std::string& kind, TCreator creator) { creators_[kind] = std::move(creator); }
  void OpenRecordEditor(const std::string& kind, const TRecordHandOver& handOver) override;
  // The editor made last (tests and pictures look at it).
  QWidget* LastOpened() const;
  int OpenCount() const;
  // Closes every editor still open (the main frame closes).
  void CloseAll();

 private:
  ui::Services services_;
  std::map<std::string, TCreator> creators_;
  std::vector<QPointer<QWidget>> editors_;
};

}  // namespace lumora::core
