#pragma once
// Help pages in place of the compiled HTML help file: a topic
// "Lumora.chm::/Backup_Lumora_database.htm" is the page
// Backup_Lumora_database.htm of the help folder (help/ in the program
// folder), opened through the shell as a file: URL. A missing page, or a
// topic that would name anything outside the folder, opens index.htm. The
// web server and the companion name their own pages the same way, with or
// without the "<file>::/" part.

#include <string>
#include <string_view>

namespace lumora::sys {

class IShell;

class IHelp {
 public:
  virtual ~IHelp();
  virtual void showTopic(const std::string& topic) = 0;
};

// The page name of a topic ("Backup_Lumora_database.htm"), without an
// anchor; "" when it is empty or would leave the folder.
std::string HelpPageName(std::string_view topic);

// A file: URL for an absolute path, every byte outside the unreserved
// characters and "/" percent-encoded.
std::string FileUrl(std::string_view absolutePath);

class FolderHelp : public IHelp {
 public:
  // helpFolder: absolute, for example <program folder>/help.
  FolderHelp(IShell& shell, std::string helpFolder);
  void showTopic(const std::string& topic) override;
  // The file a topic opens (the page, else index.htm), found without
  // regard to case.
  std::string PagePath(const std::string& topic) const;

 private:
  IShell& shell_;
  std::string folder_;
};

}  // namespace lumora::sys
