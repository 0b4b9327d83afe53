#pragma once
// A CSV file as an in-memory dataset, for tmpl_render and the template
// tests: the first row names the fields (all text), every further row is a
// record. Fields are separated by ","; a field in double quotes may hold
// commas, line breaks and "" for a quote. The dataset is open, named by
// the file's base name (characters other than letters, digits and "_"
// made "_").

#include <memory>
#include <string>

namespace lumora {
class TMemDataSet;
}

namespace lumora::web {

// Raises std::runtime_error when the file cannot be read or has no header.
std::unique_ptr<TMemDataSet> LoadCsvDataSet(const std::string& path);

}  // namespace lumora::web
