#pragma once
// The list handlers and previews bound to a data module on a user database
// made by the shipped creation script (links_fixture.h), the references
// window live with the shipped grid columns, recording list windows and a
// recording busy state.

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/links/tests/links_fixture.h"
#include "app/core/lists/list_fakes.h"
#include "app/core/lists/list_queries.h"
#include "app/core/lists/list_sql.h"
#include "app/core/lists/record_previews.h"
#include "platform/data/fields/field.h"
#include "platform/data/dataset/dataset.h"
#include "platform/ui/model/busy.h"

namespace lumora::core::testing {

inline std::string ShippedGridColumns() {
  std::ifstream in(std::string(LUMORA_VOCAB_OUT) + "/Global/bibGridFlds.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return GridColumnList(text.str());
}

struct ListQueriesTest : LinksTest {
  void SetUp() override {
    Config.Busy = &Busy;
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    Previews = std::make_unique<RecordPreviews>(Module(), *Rules, Lists.Windows());
    Queries = std::make_unique<ListQueries>(Module(), *Previews);
    Previews->Bind();
    Queries->Bind();
    Refs().WindowLive = true;
    Refs().GridColumns = ShippedGridColumns();
    ASSERT_FALSE(Refs().GridColumns.empty());
  }

  TReferencesWindowValues& Refs() { return Windows.Main.Values(); }
  int Reference(const std::string& title, const std::string& extra = "", const std::string& values = "") {
    return Insert("bib", "Title, Ref_type" + extra, "'" + title + "', 'Book'" + values);
  }
  // The values of one column of an open list.
  static std::vector<std::string> Column(TDataSet* list, const char* field) {
    std::vector<std::string> out;
    for (list->First(); !list->Eof(); list->Next()) out.push_back(list->FieldByName(field)->AsString());
    return out;
  }
  bool Logged(const std::string& call) const {
    return std::find(Windows.Calls.begin(), Windows.Calls.end(), call) != Windows.Calls.end();
  }

  ui::RecordingBusyUi Busy;
  RecordingListWindowSet Lists{Windows.Calls};
  std::unique_ptr<RecordPreviews> Previews;
  std::unique_ptr<ListQueries> Queries;
};

}  // namespace lumora::core::testing
