#pragma once
// The small types of the dataset framework: states, events, record
// buffers, bookmarks and the options of filters and searches.

#include <cstdint>
#include <functional>
#include <vector>

namespace lumora {

class TDataSet;
class EDatabaseError;

// What the dataset's field values refer to. The state selects the record
// buffer that fields read and write:
// | state                | buffer                                         |
// |----------------------|------------------------------------------------|
// | dsInactive           | none                                           |
// | dsBrowse             | the active record (none when the dataset is empty) |
// | dsEdit, dsInsert     | the active record, being changed               |
// | dsSetKey             | a key buffer of the descendant                 |
// | dsCalcFields         | the record whose calculated fields are computed|
// | dsFilter             | the record a filter is testing                 |
// | dsNewValue           | the active record                              |
// | dsOldValue           | the record as it was before editing            |
// | dsCurValue           | the record as stored now                       |
// | dsBlockRead          | the active record, controls not told of moves  |
// | dsInternalCalc       | the record whose internal calculated fields are computed |
// | dsOpening            | none: the dataset is opening                   |
enum class TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

// The notifications a dataset sends to itself and to its data sources.
enum class TDataEvent {
  deFieldChange,      // info: the field
  deRecordChange,     // info: the field, or none for the whole record
  deDataSetChange,    // the records shown changed
  deDataSetScroll,    // info: how far the record buffers moved
  deLayoutChange,     // the fields' layout changed
  deUpdateRecord,     // controls write their pending values
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // the dataset is about to leave edit or insert
  dePropertyChange,   // a property the definitions depend on changed
  deFieldListChange,  // fields were added or removed
  deFocusControl,     // info: the field whose control should take the focus
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
// Where a record buffer stands: on a record, before the first, after the
// last, or a record being inserted.
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TDataAction { daFail, daAbort, daRetry };

enum TResyncOption : unsigned { rmExact = 1, rmCenter = 2 };
using TResyncMode = unsigned;

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

// A record buffer: one block whose layout the descendant decides.
using TRecordBuffer = std::uint8_t*;
// A bookmark: the descendant's bytes; empty means none.
using TBookmark = std::vector<std::uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

const char* DataSetStateName(TDataSetState state);

}  // namespace lumora
