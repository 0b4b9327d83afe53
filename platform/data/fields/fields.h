#pragma once
// TFields: the ordered list of a dataset's fields. It does not own them:
// fields are components of their owner; the dataset frees the fields in
// its list when it is destroyed.

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class TField;
class TDataSet;

class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}

  int Count() const { return static_cast<int>(items_.size()); }
  TField* operator[](int index) const;
  TField* Fields(int index) const { return (*this)[index]; }
  void Add(TField* field);
  void Remove(TField* field);
  void Clear() { items_.clear(); }
  int IndexOf(const TField* field) const;
  // The field of that name (without regard to case), or none.
  TField* FindField(std::string_view name) const;
  // The same, raising EDatabaseError "Field '%s' not found".
  TField* FieldByName(std::string_view name) const;
  // The data field with that field number, or none.
  TField* FieldByNumber(int fieldNo) const;
  const std::vector<TField*>& Items() const { return items_; }

 private:
  TDataSet* dataSet_;
  std::vector<TField*> items_;
};

}  // namespace lumora
