#pragma once
// A data module for command-line tools: the installation of one folder
// (Global/ with the global database and its files, index/), no windows,
// dialogs that answer every question with Cancel and keep each prompt as a
// line, an in-memory registry, and the record rules, lookup upkeep, link
// rules and recycle store bound as the desktop program binds them, so every
// post runs the shared handlers.
//
//   HeadlessDataModule host(installDir, password);
//   host.Config().scanNoteTempCit = ...;   // hooks of later modules
//   host.Open(installDir + "/data/lumora.lsl");
//   ... host.Module(), host.Recycle() ...
//
// Open opens one local user database by its marker. A database that cannot
// be opened is an error (HeadlessOpenError), never the template database
// the desktop program falls back to. The password goes to the session only.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/datamodule/data_module.h"
#include "platform/data/strings.h"

namespace lumora::sys {
class InstallPaths;
class MemoryRegistryBackend;
}  // namespace lumora::sys
namespace lumora::ui {
class AutoAnswerDialogs;
class FormRegistry;
}  // namespace lumora::ui

namespace lumora::core {

class LinkRules;
class LookupTables;
class RecordRules;
class RecycleStore;

class HeadlessOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessDataModule {
 public:
  // installDir: the installation folder (program folder and instance root
  // alike); password: the database password, empty for none.
  HeadlessDataModule(const std::string& installDir, std::string password);
  ~HeadlessDataModule();
  HeadlessDataModule(const HeadlessDataModule&) = delete;
  HeadlessDataModule& operator=(const HeadlessDataModule&) = delete;

  // The configuration, for the hooks of later modules; read by Open.
  TDataModuleConfig& Config() { return config_; }

  // Creates the data module (once). HeadlessOpenError, with the prompts
  // shown on the way, when it cannot start on the installation.
  void Start();
  // Makes a new user database in the marker's folder from the
  // installation's creation script, as File | New Database does (the
  // marker file itself is the caller's).
  void NewDatabase(const std::string& marker);
  // Opens the user database of the marker (a local one) and binds the
  // rules. HeadlessOpenError when it cannot be opened.
  void Open(const std::string& marker);

  TDataModule1& Module();
  RecordRules& Rules() { return *rules_; }
  LookupTables& Lookups() { return *lookups_; }
  LinkRules& Links() { return *links_; }
  RecycleStore& Recycle() { return *recycle_; }

  // Every prompt shown so far, one line each (kind, caption, text, buttons,
  // answer, separated by tabs).
  const std::vector<std::string>& Prompts() const { return prompts_; }

 private:
  std::string Failure(const std::string& what) const;

  std::vector<std::string> prompts_;
  std::unique_ptr<sys::InstallPaths> paths_;
  std::unique_ptr<ui::AutoAnswerDialogs> dialogs_;
  std::unique_ptr<ui::FormRegistry> forms_;
  std::unique_ptr<sys::MemoryRegistryBackend> registry_;
  TStringList lastFolders_;
  TDataModuleConfig config_;
  std::unique_ptr<TDataModule1> module_;
  std::unique_ptr<LookupTables> lookups_;
  std::unique_ptr<RecordRules> rules_;
  std::unique_ptr<LinkRules> links_;
  std::unique_ptr<RecycleStore> recycle_;
};

}  // namespace lumora::core
