#pragma once
// The function values that the dataset components hand to a cursor. Each is
// a context plus a function: the std::function captures the context.
//
// Progress and log callbacks answer true to go on. The storage operations
// of this engine ignore the answer; the type returns bool so that callbacks
// written for other callers fit unchanged.

#include <cstdint>
#include <functional>
#include <string_view>

namespace molvex {

class TDataCursor;

// An encrypted table was opened without its password in the session. True
// when a password was added (the cursor looks again), false to give up.
using TPasswordCallback = std::function<bool(TDataCursor* cursor)>;

// Index builds, copies and optimisations: percent from 0 to 100.
using TProgressCallback = std::function<bool(TDataCursor* cursor, int percent)>;
using TIndexProgressCallback = TProgressCallback;
using TCopyProgressCallback = TProgressCallback;
using TOptimizeProgressCallback = TProgressCallback;

// Verify and repair: the step's text and its percentage; log messages.
using TVerifyProgressCallback =
    std::function<bool(TDataCursor* cursor, std::string_view step, int percent)>;
using TVerifyLogCallback = std::function<bool(TDataCursor* cursor, std::string_view message)>;

// Restructure progress and data loss. The data-loss callback receives the
// cause, the stop-asking and continue flags (in and out) and a context
// text: clearing continue aborts the restructure, setting stop-asking ends
// the questions for the rest of the call.
using TRestructureProgressCallback = TProgressCallback;
using TDataLossCallback = std::function<void(TDataCursor* cursor, int cause, bool& stopAsking,
                                             bool& continueRestructure, std::string_view context)>;

// A callback filter: true keeps the record.
using TFilterCallback =
    std::function<bool(TDataCursor* cursor, const std::uint8_t* record, std::uint32_t recordNumber)>;

}  // namespace molvex
