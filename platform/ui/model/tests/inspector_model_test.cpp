// Field bindings (value maps, read-only refusals, Post and Cancel) and pick
// lists over the in-memory dataset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/inspector/field_binding.h"
#include "platform/ui/model/inspector/pick_items.h"

namespace lumora::ui {
namespace {

// Two records with Mark "X" and "maybe", cursor left on the first; "maybe" matches no value map
// below.
class MarkData : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds.FieldDefs().Add("Mark", TFieldType::ftString, 8);
    ds.Open();
    for (const char* mark : {"X", "maybe"}) {
      ds.Append();
      ds.FieldByName("ID")->SetAsInteger(ds.RecordCount() + 1);
      ds.FieldByName("Mark")->SetAsString(mark);
      ds.Post();
    }
    ds.First();
    source.SetDataSet(&ds);
  }
  TMemDataSet ds;
  TDataSource source;
};

TEST_F(MarkData, ValueMapsWriteExactlyTheMappedTextsAndLeaveOthersAlone) {
  // Each pair is the text written for checked and for unchecked; "maybe" equals neither, so it
  // reads as unchecked and its text shows unchanged.
  const std::vector<CheckValues> maps = {{"X", " "}, {"T", "F"}, {"Y", "N"}, {"T", "False"}};
  for (const CheckValues& map : maps) {
    SCOPED_TRACE(map.checked + "/" + map.unchecked);
    // A fresh binding each pass keeps one map's state from carrying into the next.
    FieldBinding binding(&source, "Mark");
    ds.First();
    ds.MoveBy(1);  // "maybe"
    EXPECT_FALSE(binding.Checked(map));
    EXPECT_EQ(binding.Text(), "maybe");
    // The write puts the dataset into edit state by itself, and Post commits exactly the mapped
    // text.
    binding.WriteChecked(map, true);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(binding.Post());
    EXPECT_EQ(ds.FieldByName("Mark")->AsString(), map.checked);
    EXPECT_TRUE(binding.Checked(map));
    binding.WriteChecked(map, false);
    binding.Post();
    EXPECT_EQ(ds.FieldByName("Mark")->AsString(), map.unchecked);
    EXPECT_FALSE(binding.Checked(map));
    // Restore the unknown value for the next map.
    ds.Edit();
    ds.FieldByName("Mark")->SetAsString("maybe");
    ds.Post();
  }
}

TEST_F(MarkData, CancelRestoresAndRecordChangesAreReported) {
  FieldBinding binding(&source, "Mark");
  int changes = 0;
  binding.OnChange = [&] { ++changes; };
  // The binding's own write does not fire OnChange; Cancel restores "X" and does fire it.
  binding.Write("Z");
  EXPECT_EQ(changes, 0) << "its own write is not echoed back";
  binding.Cancel();
  EXPECT_EQ(binding.Text(), "X");
  EXPECT_GT(changes, 0);
  int before = changes;
  // Moving to another record also notifies the binding and changes its text.
  ds.Next();
  EXPECT_GT(changes, before);
  EXPECT_EQ(binding.Text(), "maybe");
  // With no pending edit, Post returns false.
  EXPECT_FALSE(binding.Post()) << "nothing pending";
}

TEST_F(MarkData, ReadOnlyFieldsLinksAndAutoEditOffRefuseTheEdit) {
  FieldBinding binding(&source, "Mark");
  // A read-only field refuses with an EDatabaseError carrying the field's name, and no edit is
  // started.
  ds.FieldByName("Mark")->ReadOnly = true;
  try {
    binding.Write("Y");
    FAIL() << "read-only field accepted a write";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field Mark cannot be modified.");
  }
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  ds.FieldByName("Mark")->ReadOnly = false;

  // The binding's own ReadOnly refuses checked writes too.
  binding.ReadOnly = true;
  EXPECT_THROW(binding.WriteChecked({"X", " "}, false), EDatabaseError);
  binding.ReadOnly = false;

  // With AutoEdit off a write does not start an edit, so it throws and leaves the value; once the
  // dataset is in edit state the write goes through.
  source.AutoEdit = false;
  EXPECT_THROW(binding.Write("Y"), EDatabaseError);
  EXPECT_EQ(ds.FieldByName("Mark")->AsString(), "X");
  ds.Edit();  // the window asked for edit state itself
  binding.Write("Y");
  EXPECT_TRUE(binding.Post());
  EXPECT_EQ(ds.FieldByName("Mark")->AsString(), "Y");
}

// Each binding posts only its own dataset; posting one leaves the other still in edit.
TEST_F(MarkData, TwoDatasetsPostTheirOwnRows) {
  TMemDataSet other;
  other.FieldDefs().Add("Note", TFieldType::ftString, 20);
  other.Open();
  other.Append();
  other.FieldByName("Note")->SetAsString("a");
  other.Post();
  TDataSource otherSource;
  otherSource.SetDataSet(&other);
  FieldBinding mark(&source, "Mark"), note(&otherSource, "Note");
  mark.Write("Q");
  note.Write("b");
  EXPECT_TRUE(mark.Post());
  EXPECT_EQ(other.State(), TDataSetState::dsEdit) << "posting one leaves the other pending";
  EXPECT_TRUE(note.Post());
  EXPECT_EQ(ds.FieldByName("Mark")->AsString(), "Q");
  EXPECT_EQ(other.FieldByName("Note")->AsString(), "b");
}

TEST(PickItems, SeparatorIsRefusedAndEditItemNeverBecomesAValue) {
  const std::vector<std::string> items = {"Book", kPickSeparator, "Thesis", kPickEditItem};
  // Index 0 writes its text; the separator is refused; the edit item opens the editor and carries
  // no value.
  EXPECT_EQ(ChoosePick(items, 0).action, PickAction::Write);
  EXPECT_EQ(ChoosePick(items, 0).value, "Book");
  EXPECT_EQ(ChoosePick(items, 1).action, PickAction::Refuse);
  EXPECT_EQ(ChoosePick(items, 3).action, PickAction::OpenEditor);
  EXPECT_EQ(ChoosePick(items, 3).value, "");
  // Indexes past the end (4) or negative are refused.
  EXPECT_EQ(ChoosePick(items, 4).action, PickAction::Refuse);
  EXPECT_EQ(ChoosePick(items, -1).action, PickAction::Refuse);
  // By text, the separator and "Edit..." are refused, while ordinary text is written.
  EXPECT_EQ(ChoosePickText(kPickSeparator).action, PickAction::Refuse);
  EXPECT_EQ(ChoosePickText("Edit...").action, PickAction::Refuse);
  EXPECT_EQ(ChoosePickText("Report").action, PickAction::Write);
}

TEST(PickItems, IdsReadBackFromNameColonId) {
  const struct {
    const char* item;
    int id;
  } cases[] = {{"Thesis : 57", 57}, {"A : b : 3", 3}, {"Root : 0", 0}, {"Thesis", -1},
               {"Thesis : ", -1},   {"x : 5a", -1},   {"x : 99999999999", -1}, {"x : -", -1}};
  // The number after the last " : " is the id, so "A : b : 3" gives 3 and 0 counts; a missing,
  // empty, non-digit, overflowing or bare-sign id gives -1.
  for (const auto& c : cases) EXPECT_EQ(PickItemId(c.item), c.id) << c.item;
  // The item whose id matches comes back; with no match the result is empty text.
  EXPECT_EQ(PickItemForId({"Book : 1", "Thesis : 57"}, 57), "Thesis : 57");
  EXPECT_EQ(PickItemForId({"Book : 1"}, 2), "");
}

}  // namespace
}  // namespace lumora::ui
