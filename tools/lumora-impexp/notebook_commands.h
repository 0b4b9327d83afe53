#pragma once
// The link, search-statement, folder and outline commands of lumora-impexp:
//   links add|list       the link picker's writer and a record's links
//   sql note-refine|note-calendar|cat-search
//                        the notes list's statements (run with --db)
//   folder smart-collection|move
//                        the folder chooser's actions
//   notes move-left|drop|remove-from-collection
//                        the notes list's outline edits
// A refusal (the message a window would show) is an error: the command
// changed nothing.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/lumora-impexp/note_commands.h"

namespace lumora::tools {

// Whether command is one of these (links only with add or list).
bool IsNotebookCommand(const std::string& command, const std::string& sub);
// Their options from args[from]: the flags --reverse, --topic-maps,
// --deleted, --alt, --children, --descendants and --ctrl; every other
// "--" option takes the next argument as its value (NoteUsageError when
// there is none).
NoteArguments NotebookArguments(const std::vector<std::string>& args, std::size_t from);
nlohmann::ordered_json NotebookCommand(const std::string& command, const std::string& sub, const NoteArguments& a);

}  // namespace lumora::tools
