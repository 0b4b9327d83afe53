#pragma once
// The batch-tool subcommands of lumora-refs: similarity, titlecase,
// sentencecase and replace-all.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::references::tools {

bool IsBatchCommand(const std::vector<std::string>& args);
int RunBatchCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumora::references::tools
