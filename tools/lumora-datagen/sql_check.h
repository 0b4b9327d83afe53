#pragma once
// Compares the user database's creation script with the vocabulary: the bib
// statement's fields (names, order, types, widths) and its text index with
// bib_fields.tsv, and every list of data/vocab/lists with the fields of its
// table's CREATE TABLE statement. Names compare without regard to case, as
// every lookup of the programs does.

#include <string>
#include <vector>

#include "tools/lumora-datagen/vocab_source.h"

namespace lumora::vocab {

// The differences found, one message each, naming the script's and the
// source's file and line ("data/Global/database_create.sql:40: ...").
// Raises VocabError when the script cannot be read or followed.
std::vector<std::string> CheckSqlScript(const Vocab& vocab, const std::string& script_path);
std::vector<std::string> CheckSqlText(const Vocab& vocab, const std::string& script_path,
                                      const std::string& script);

}  // namespace lumora::vocab
