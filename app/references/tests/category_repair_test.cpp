// The category-text repair and its walk over the references.

#include "app/references/statements/category_repair.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora::references {
namespace {

// repairCategories trims underscores from both ends of each "; "-separated entry and turns inner
// spaces into underscores. It drops entries left empty and joins the rest with "; ". An input of
// only underscores gives "".
TEST(CategoryRepairTest, Texts) {
  struct {
    const char* In;
    const char* Out;
  } const cases[] = {
      {"__Research Methods_; ; _X_", "Research_Methods; X"},
      {"Biology; Cell biology", "Biology; Cell_biology"},
      {"_", ""},
      {"___", ""},
      {"; A", "A"},
      {"A; ; ; ; B", "A; B"},
      {"Already_Fine; B", "Already_Fine; B"},
  };
  for (const auto& c : cases) EXPECT_EQ(repairCategories(c.In), c.Out) << c.In;
}

// One fake row: its category text and the stamp that a write sets.
struct TRow {
  std::string Categories;
  std::string DateModified;
};

// Rows whose post stamps Date_modified, as the references' post does.
class TFixtureRows : public ICategoryRows {
 public:
  explicit TFixtureRows(std::vector<TRow> rows) : rows_(std::move(rows)) {}
  int Count() override { return static_cast<int>(rows_.size()); }
  void First() override { at_ = 0; }
  bool Eof() override { return at_ >= rows_.size(); }
  void Next() override { ++at_; }
  std::string Categories() override { return rows_[at_].Categories; }
  // Stands for edit and post together: it stores the text and stamps DateModified, so the test can
  // tell written rows from skipped ones.
  void WriteCategories(const std::string& text) override {
    rows_[at_].Categories = text;
    rows_[at_].DateModified = "2024-03-15";
  }
  // Public so the test can read each row after the walk.
  std::vector<TRow> rows_;

 private:
  std::size_t at_ = 0;
};

// Only rows whose repaired text differs are written. Row 1 is empty and row 3 already fine, so
// their dates stay and the walk returns 2. With 4 rows the first callback gets 3, the step
// callback runs once per row, and the done callback runs once.
TEST(CategoryRepairTest, WalkPostsOnlyChangingRows) {
  TFixtureRows rows({{"__Research Methods_", "2020-01-01"},
                     {"", "2020-01-02"},
                     {"Biology; Cell biology", "2020-01-03"},
                     {"Fine; Ok", "2020-01-04"}});
  // Starting at -1 proves that the maximum callback really ran.
  int maximum = -1, steps = 0, done = 0;
  const int posted = repairAllCategories(
      rows, {[&](int m) { maximum = m; }, [&] { ++steps; }, [&] { ++done; }});
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(rows.rows_[0].Categories, "Research_Methods");
  EXPECT_EQ(rows.rows_[0].DateModified, "2024-03-15");
  EXPECT_EQ(rows.rows_[1].DateModified, "2020-01-02");
  EXPECT_EQ(rows.rows_[2].Categories, "Biology; Cell_biology");
  EXPECT_EQ(rows.rows_[3].DateModified, "2020-01-04");
  EXPECT_EQ(maximum, 3);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace lumora::references
