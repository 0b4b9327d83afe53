#pragma once
// Field and index definitions: what a dataset's records hold and which
// indexes order them, as the dataset reads them from its source. Names
// compare without regard to case through the simple case mapping.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/fields/field_type.h"

namespace lumora {

class TDataSet;

class TFieldDef {
 public:
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  int FieldNo = 0;  // 1 for the first field of a record
  bool InternalCalcField = false;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}

  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& operator[](int index) { return *items_.at(index); }
  const TFieldDef& operator[](int index) const { return *items_.at(index); }

  // Adds a definition; its FieldNo is its place (counting from 1) unless
  // given. A name already present raises EDatabaseError "Duplicate field
  // name '%s'".
  TFieldDef& Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false,
                 int fieldNo = 0);
  void Clear();
  // -1 or the place of the definition of that name.
  int IndexOf(std::string_view name) const;
  // The definition of that name; EDatabaseError "Field '%s' not found"
  // when there is none.
  TFieldDef& Find(std::string_view name);

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  // Reads the definitions from the dataset (its InitFieldDefs) unless they
  // are up to date.
  void Update();

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
};

enum TIndexOption : unsigned {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
};
using TIndexOptions = unsigned;

class TIndexDef {
 public:
  std::string Name;
  std::string Fields;  // field names joined by ";"
  TIndexOptions Options = 0;
  // The expression of an expression index (Fields is then empty).
  std::string Expression;
};

// The field names of a ";"-separated list, blanks around each removed and
// empty names dropped.
std::vector<std::string> SplitFieldNames(std::string_view names);

class TIndexDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef& operator[](int index) { return *items_.at(index); }
  const TIndexDef& operator[](int index) const { return *items_.at(index); }

  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
  void Clear();
  int IndexOf(std::string_view name) const;
  // The definition of that name; EDatabaseError "Index '%s' not found".
  TIndexDef& Find(std::string_view name);
  // The index that serves the fields (";"-separated): first one whose
  // field list equals them, then one whose list starts with them, both
  // without regard to case and skipping expression indexes. None raises
  // EDatabaseError "No index for fields '%s'" with the names as given.
  TIndexDef& FindIndexForFields(std::string_view fields);
  // The same, answering none instead of raising.
  TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

}  // namespace lumora
