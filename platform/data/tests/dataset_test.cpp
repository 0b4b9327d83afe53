/*
 * Tests the general TDataSet behaviour through TLoggedDataSet and the FillIdName helper from the
 * memory fixture. The areas covered are the exact error texts for misuse, cursor movement over a
 * small fixed ring of record buffers, bookmarks, where Insert and Append place rows, calculated
 * fields, the controls-disabled counter, default versus persistent fields, deferred opening while
 * an owner loads, block reads, and filter errors routed to the application exception handler.
 * ErrorOf turns any thrown std::exception into its message so that tests can compare the
 * framework's texts word for word.
 */
#include "platform/data/dataset/dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/abort.h"
#include "platform/data/app_exception.h"
#include "platform/data/database_error.h"
#include "platform/data/fields/field_types.h"
#include "platform/data/tests/mem_fixture.h"

namespace lumora {
namespace {

using testing::FillIdName;
using testing::TLoggedDataSet;

// Runs f and returns the what() text of any std::exception it throws, or "no error" when it
// returns normally. Exceptions that do not derive from std::exception are not caught here.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(DataSet, MisuseRaisesTheFrameworksTexts) {
  TLoggedDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  // A field def exists but the dataset was never opened, so Edit is refused.
  EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), "Cannot perform this operation on a closed dataset");
  ds.Open();
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(1);
  ds.Post();
  // Post returned the dataset to browse mode, so a plain field assignment is refused.
  EXPECT_EQ(ErrorOf([&] { ds.FieldByName("ID")->SetAsInteger(2); }), "Table is not in edit or insert mode.");
  EXPECT_EQ(ErrorOf([&] { ds.FieldByName("nope"); }), "Field 'nope' not found");
  ds.FieldByName("ID")->ReadOnly = true;
  ds.FieldByName("ID")->SetDisplayLabel("Number");
  ds.Edit();
  // The message names the field by its display label "Number", not by its field name.
  EXPECT_EQ(ErrorOf([&] { ds.FieldByName("ID")->SetAsInteger(2); }), "Field Number cannot be modified.");
  ds.Cancel();
  // "id" differs from "ID" only in case, and field def names are compared without regard to case.
  EXPECT_EQ(ErrorOf([&] { ds.FieldDefs().Add("id", TFieldType::ftString); }), "Duplicate field name 'id'");
  auto* late = new TIntegerField(&ds);
  late->SetFieldName("Late");
  // A persistent field cannot be attached while the dataset is open. It was never attached, so the
  // test deletes it itself.
  EXPECT_EQ(ErrorOf([&] { late->SetDataSet(&ds); }), "Cannot perform this operation on an open dataset");
  delete late;
}

// Three buffers for ten rows forces the ring to be reused while walking both ways. Eof turns true
// only on the tenth Next (i == 9), one step after record 10 was reached, and the cursor stays on
// record 10. Bof behaves the same way going back, so each end record is collected once.
TEST(DataSet, RingOfThreeBuffersWalksTenRowsBothWays) {
  TLoggedDataSet ds;
  ds.fixedBufferCount = 3;
  FillIdName(ds, 10);
  ASSERT_EQ(ds.BufferCount(), 3);
  TField* id = ds.FieldByName("ID");
  std::vector<int> visited{id->AsInteger()};
  EXPECT_TRUE(ds.Bof());
  for (int i = 0; i < 10; ++i) {
    ds.Next();
    EXPECT_EQ(ds.Eof(), i == 9) << i;
    if (!ds.Eof()) visited.push_back(id->AsInteger());
    EXPECT_FALSE(ds.Bof());
  }
  for (int i = 0; i < 10; ++i) {
    ds.Prior();
    EXPECT_EQ(ds.Bof(), i == 9) << i;
    if (!ds.Bof()) visited.push_back(id->AsInteger());
    EXPECT_FALSE(ds.Eof());
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(id->AsInteger(), 1);

  ds.SetRecNo(5);
  EXPECT_EQ(id->AsInteger(), 5);
  // The move is clamped at the first record: from record 5, MoveBy(-20) moves 4 steps and returns
  // -4. From record 1, MoveBy(20) moves 9 steps to record 10 and sets Eof.
  EXPECT_EQ(ds.MoveBy(-20), -4);
  EXPECT_EQ(id->AsInteger(), 1);
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.MoveBy(20), 9);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(id->AsInteger(), 10);
  EXPECT_EQ(ds.RecNo(), 10);
}

TEST(DataSet, BookmarksCompareInOrderAndReturnAfterTheRingMoved) {
  TLoggedDataSet ds;
  ds.fixedBufferCount = 3;
  FillIdName(ds, 10);
  ds.SetRecNo(2);
  TBookmark two = ds.GetBookmark();
  ds.SetRecNo(9);
  TBookmark nine = ds.GetBookmark();
  EXPECT_LT(ds.CompareBookmarks(two, nine), 0);
  EXPECT_GT(ds.CompareBookmarks(nine, two), 0);
  EXPECT_EQ(ds.CompareBookmarks(two, two), 0);
  // An empty bookmark compares greater than a real one in either argument order.
  EXPECT_EQ(ds.CompareBookmarks({}, two), 1);  // a missing bookmark sorts last
  EXPECT_EQ(ds.CompareBookmarks(two, {}), -1);
  ds.First();
  // These jumps cross rows that are outside the three-buffer ring at the time, so the bookmark
  // must locate the record itself rather than a buffer.
  ds.GotoBookmark(nine);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9);
  ds.Last();
  ds.GotoBookmark(two);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
  EXPECT_TRUE(ds.BookmarkValid(two));
  // After row 2 is deleted its bookmark is invalid, GotoBookmark raises, and the cursor stays on
  // ID 3, which took the deleted row's place.
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(two));
  EXPECT_THROW(ds.GotoBookmark(two), EDatabaseError);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
}

// Inserting at RecNo 3 puts ID 30 before the old third row, and the new record keeps RecNo 3.
// Append puts ID 60 after the last row. After that, RecNo 4 holds ID 3, and a cancelled insert
// there returns to ID 3 and leaves the count at 7.
TEST(DataSet, InsertGoesBeforeTheCurrentRecordAndAppendToTheEnd) {
  TLoggedDataSet ds;
  ds.fixedBufferCount = 3;
  FillIdName(ds, 5);
  ds.SetRecNo(3);
  ds.Insert();
  ds.FieldByName("ID")->SetAsInteger(30);
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(60);
  ds.Post();
  std::vector<int> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 30, 3, 4, 5, 60}));
  // A cancelled insert returns to the record it was made at.
  ds.SetRecNo(4);
  ds.Insert();
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(ds.RecordCount(), 7);
}

// "Twice" is a calculated field, so the dataset calls OnCalcFields in dsCalcFields to fill it. The
// handler skips null IDs because a freshly appended record has no ID yet.
TEST(DataSet, CalculatedFieldsAreComputedForEveryFetchedRecord) {
  TLoggedDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Name", TFieldType::ftString, 20);
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  auto* name = new TStringField(&ds);
  name->SetFieldName("Name");
  name->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName("Twice");
  twice->SetFieldKind(TFieldKind::fkCalculated);
  twice->SetDataSet(&ds);
  int calls = 0;
  ds.OnCalcFields = [&](TDataSet* d) {
    ++calls;
    EXPECT_EQ(d->State(), TDataSetState::dsCalcFields);
    if (!d->FieldByName("ID")->IsNull()) twice->SetAsInteger(d->FieldByName("ID")->AsInteger() * 2);
  };
  ds.fixedBufferCount = 3;
  ds.Open();
  EXPECT_EQ(ds.CalcFieldsSize(), 5);
  for (int i = 1; i <= 4; ++i) {
    ds.Append();
    id->SetAsInteger(i);
    EXPECT_EQ(twice->AsInteger(), 2 * i);  // recomputed on the change
    ds.Post();
  }
  std::vector<int> values;
  calls = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(twice->AsInteger());
  EXPECT_EQ(values, (std::vector<int>{2, 4, 6, 8}));
  EXPECT_GE(calls, 4);
  // In browse state the calculated field refuses direct assignment, just as a data field does.
  EXPECT_EQ(ErrorOf([&] { twice->SetAsInteger(1); }), "Table is not in edit or insert mode.");
  // Without AutoCalcFields a change of a field does not recompute.
  ds.AutoCalcFields = false;
  ds.Edit();
  id->SetAsInteger(100);
  // The cursor is on ID 4 after the walk, so Twice still shows 8 from that record.
  EXPECT_EQ(twice->AsInteger(), 8);
  ds.Cancel();
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 3);  // persistent fields stay
}

// DisableControls increments a counter and EnableControls decrements it. Controls count as enabled
// again only when the counter returns to zero.
TEST(DataSet, DisabledControlsNeedAsManyEnables) {
  TLoggedDataSet ds;
  EXPECT_FALSE(ds.ControlsDisabled());
  ds.DisableControls();
  ds.DisableControls();
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  ds.EnableControls();  // one too many does nothing
  EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(DataSet, DefaultFieldsComeAndGoWithOpenAndClose) {
  TLoggedDataSet ds;
  FillIdName(ds, 1);
  EXPECT_TRUE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 2);
  // The name is looked up without regard to case. The default field takes its type and its size of
  // 20 from the field defs.
  EXPECT_EQ(ds.FieldByName("name")->DataType(), TFieldType::ftString);
  EXPECT_EQ(ds.FieldByName("Name")->Size(), 20);
  // Several names separated by ';' give a variant array with one value per field, in the order
  // listed.
  EXPECT_EQ(ds.FieldValues("ID;Name"), Variant(std::vector<Variant>{Variant(1), Variant("row 1")}));
  ds.Close();
  // Closing drops the default fields that Open created. The rows themselves survive, as the reopen
  // shows.
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.Open();  // the rows stay
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "row 1");
}

// A persistent string field named ID clashes with an integer field def, so Open fails and the
// dataset stays inactive. Once that field is detached, a persistent field whose name has no def
// makes Open fail with "not found".
TEST(DataSet, PersistentFieldOfAnotherTypeIsRefusedAtOpen) {
  TLoggedDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  auto* f = new TStringField(&ds);
  f->SetFieldName("ID");
  f->SetDataSet(&ds);
  EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "Type mismatch for field 'ID', expecting: String actual: Integer");
  EXPECT_FALSE(ds.Active());
  auto* g = new TStringField(&ds);
  g->SetFieldName("Missing");
  f->SetDataSet(nullptr);
  delete f;
  g->SetDataSet(&ds);
  EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "Field 'Missing' not found");
}

// SetActive(true) while the owning component is loading is deferred, and EndLoading performs the
// open.
TEST(DataSet, OpenedWhileLoadingOpensWhenLoadingEnds) {
  TComponent form;
  auto* ds = new TLoggedDataSet(&form);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger);
  form.BeginLoading();
  ds->SetActive(true);
  EXPECT_FALSE(ds->Active());
  form.EndLoading();
  EXPECT_TRUE(ds->Active());
}

// A non-zero block read size puts the dataset into dsBlockRead. In that state rows can still be
// walked but field assignments raise. A size of 0 returns it to dsBrowse.
TEST(DataSet, BlockReadHoldsTheControlsBackUntilItEnds) {
  TLoggedDataSet ds;
  FillIdName(ds, 5);
  ds.SetBlockReadSizeValue(10);
  EXPECT_EQ(ds.State(), TDataSetState::dsBlockRead);
  std::vector<int> ids;
  for (; !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_THROW(ds.FieldByName("ID")->SetAsInteger(1), EDatabaseError);
  ds.SetBlockReadSizeValue(0);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

// The filter handler accepts odd IDs, so 1 is kept and 2 and 4 are rejected. For ID 3 it throws.
// That exception goes to the application handler instead of escaping the loop, and the record is
// still shown.
TEST(DataSet, FilterHandlerErrorsGoToTheApplicationHandler) {
  TLoggedDataSet ds;
  FillIdName(ds, 4);
  std::vector<std::string> shown;
  auto previous = SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      shown.push_back(x.what());
    }
  });
  ds.SetOnFilterRecordValue([](TDataSet* d, bool& accept) {
    if (d->FieldByName("ID")->AsInteger() == 3) throw EDatabaseError("bad row");
    accept = d->FieldByName("ID")->AsInteger() % 2 == 1;
  });
  ds.SetFilteredValue(true);
  std::vector<int> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
  std::size_t before = shown.size();
  // An EAbort passed to the application handler must not reach the installed callback.
  HandleApplicationException(std::make_exception_ptr(EAbort()));
  EXPECT_EQ(shown.size(), before);  // an abort is never shown
  // The previous handler is put back before the assertions so that later tests do not run with
  // this one.
  SetApplicationExceptionHandler(previous);
  // Row 3's handler failed before it set Accept, which stays true.
  EXPECT_EQ(ids, (std::vector<int>{1, 3}));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "bad row");
}

}  // namespace
}  // namespace lumora
