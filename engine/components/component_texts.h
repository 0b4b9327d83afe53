#pragma once
// The fixed texts of the session, database and query components, each defined
// once. "%s" stands for a name. The dataset framework's own texts (open or
// closed dataset, fields) are in platform/data/db_consts.h.

namespace molvex {

inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session.";
inline constexpr const char* SAutoSessionActive = "Cannot perform this operation on the active auto-session.";
inline constexpr const char* SDuplicateSessionName = "Session name %s already exists.";
inline constexpr const char* SInvalidSessionName = "Session name %s is not valid.";
inline constexpr const char* SSessionNameMissing = "Session name is missing.";
inline constexpr const char* SAutoSessionExclusive = "The active auto-session can be the only active session.";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists.";

inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database.";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database.";
inline constexpr const char* SDatabaseNameMissing = "Database name is missing.";
inline constexpr const char* SDuplicateDatabaseName = "Database name %s already exists.";
inline constexpr const char* SInvalidDatabaseName = "Database name %s is not valid.";
inline constexpr const char* SInTransaction = "Database %s already has an active transaction.";
inline constexpr const char* SNotInTransaction = "Database %s has no active transaction.";

inline constexpr const char* SNoSQLStatement = "No SQL statement available";
inline constexpr const char* SNoParameterValue = "No value for parameter '%s'";
inline constexpr const char* SParameterValuesTooLong = "Parameter values too long at parameter '%s'";

// The version the components report; writes of EngineVersion are ignored.
inline constexpr const char* kComponentEngineVersion = "3.30";

}  // namespace molvex
