/*
 * Declares the error texts as constants together with the helpers that fill them and throw, so
 * callers pass a text and its arguments instead of building messages.
 */
#pragma once
// The dataset framework's fixed texts, each defined once, and the helpers
// that raise them as EDatabaseError. "%s" and "%d" stand for the
// arguments, in order.

#include <string>
#include <string_view>
#include <initializer_list>

namespace lumora {

// Raised by TField::CheckInactive and TField::SetDataSet when a change needs a closed dataset.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SNotEditing = "Table is not in edit or insert mode.";
inline constexpr const char* SFieldReadOnly = "Field %s cannot be modified.";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldIndexError = "Field index out of range.";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotBrowsing = "Cannot perform this operation while the dataset is being edited";
// Takes three arguments in placeholder order: the field name, the expected type and the actual
// type.
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
// Filled with the rejected value's text first and the field or parameter name second, as
// TField::InvalidValue and TParam::GetData do.
inline constexpr const char* SInvalidFieldValue = "'%s' is not a valid value for field '%s'";
inline constexpr const char* SInvalidBookmark = "Bookmark not found";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldBusy = "Field '%s' cannot be added to an open dataset";
inline constexpr const char* SFieldValueError = "Invalid value for field '%s'";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SCircularDataLink = "Circular data links are not allowed.";
// Raised by TParams::ParamByName with the requested name.
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* SBlobStreamMode = "Invalid BLOB stream mode";
inline constexpr const char* SNoDataSet = "Missing DataSet property";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
// TField::CheckRange fills the four placeholders with the value, the display name, the minimum and
// the maximum.
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SNotIndexField = "Field '%s' is not indexed and cannot be modified";
inline constexpr const char* SFieldKindMismatch = "Field '%s' is not a data field and has no field definition";
inline constexpr const char* SBufferCountError = "Record buffer count must be at least 1";
inline constexpr const char* SCalcFieldsSizeError = "Calculated field '%s' cannot be written outside the calculate state";

// The text with each "%s" or "%d" replaced by the next argument.
std::string FormatText(std::string_view text, std::initializer_list<std::string_view> args);

// Both throw on every call, so code after a call, such as the dereference in ParamByName, runs
// only when no error was raised.
[[noreturn]] void DatabaseError(const std::string& message);
[[noreturn]] void DatabaseErrorFmt(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace lumora
