#pragma once
// The byte-range locks of a shared table on its three files.
//
// Sessions of this process and of other processes exclude each other only
// through these locks (and see each other's writes through the change
// counters of the file headers). Each lock is one LockRegion call on a file
// handler, which never waits; the retries belong to the table (record and
// table locks) or to the file's own lock loop (the rest).
//
// | lock               | file       | first byte                  | length      | last byte  |
// |--------------------|------------|-----------------------------|-------------|------------|
// | header lock        | .DAT       | 0xFFFFFFFF (4,294,967,295)  | 1           | 0xFFFFFFFF |
// | record n (n >= 1)  | .DAT       | 0xFFFFFFFE - n              | 1           |            |
// | table lock         | .DAT       | 0xF4143DFD (4,094,967,293)  | 200,000,001 | 0xFFFFFFFD |
// | reader byte r      | .IDX, .BLB | 0xFFFFFFFF - r, r 1..65,535 | 1           |            |
// | writer range       | .IDX, .BLB | 0xFFFEFFFF (4,294,901,759)  | 65,536      | 0xFFFFFFFE |
//
// | lock         | taken by                                             | attempts                          | then  |
// |--------------|------------------------------------------------------|-----------------------------------|-------|
// | header lock  | BeginWrite outside a transaction; LockHeader for the | ShortLockAttempts (32,767),       | 10249 |
// |              | whole of a transaction                               | ShortLockSleep (3 ms) apart       |       |
// | record n     | LockRecord                                           | LockRetryCount + 1 (16),          | 10258 |
// |              |                                                      | LockWaitTime (100 ms) apart       |       |
// | table lock   | LockTable                                            | LockRetryCount + 1, LockWaitTime  | 10241 |
// | reader byte  | BeginRead, BeginCursorRead: one byte in each file,   | ShortLockAttempts, a new r drawn  | 10249 |
// |              | the index file's first                               | for each, ShortLockSleep apart    |       |
// | writer range | BeginWrite: index file, then BLOB file (the BLOB     | ShortLockAttempts, ShortLockSleep | 10249 |
// |              | file's not inside a transaction: 5 below)            |                                   |       |
//
// What the protocol relies on (1 to 4 checked below, at compile time):
//  1. Every range lies above the last byte a file may hold data at (data
//     and BLOB files end at 4,000,000,000 bytes, index files too), so no
//     lock ever covers data, and every offset stays below 2^32.
//  2. The table lock covers the record byte of every record 1 to
//     200,000,001: a table lock and another session's record lock exclude
//     each other with no list of locks anywhere.
//  3. The writer range covers every reader byte: a writer gets in only when
//     no session reads the file, and no reader gets in while it writes. A
//     table that holds a read lock of its own cannot get the writer range.
//  4. The header byte lies above the table range and every record byte, so
//     writers queue on it without touching record or table locks.
//  5. A BLOB reader byte is held only while an index reader byte is (taken
//     after it, given back before it), and every writer holds the header
//     lock before any writer range. So while a session holds the header
//     lock and the index writer range, the BLOB writer range would exclude
//     nobody more; a write inside a transaction (whose header lock is held
//     throughout) therefore does not take it.
//
// Locks follow Windows semantics here: a range locked through any handle of
// this process cannot be locked through another, so two sessions of one
// process exclude each other exactly as two processes do.

#include <cstdint>

#include "engine/storage/blob_block.h"
#include "engine/storage/data_header.h"
#include "engine/storage/index_header.h"

namespace molvex {

// Reader bytes are numbered 1 to 65,535; 0 means "none held".
inline constexpr std::uint16_t kFirstReaderByte = 1;
inline constexpr std::uint16_t kLastReaderByte = 65535;
// The highest record number a record lock may name: the last one the table
// lock covers. A record byte below the table range could not be excluded
// by a table lock.
inline constexpr std::int64_t kMaxLockableRecord = kTableLockLength;

inline constexpr std::uint64_t ReaderByteOffset(std::uint16_t r) { return kIndexReaderLockTop - r; }

// Reader bytes come from one generator for the whole process, behind a
// lock and seeded from the clock once, at the first draw: r is a
// pseudo-random number below 65,536, and 1 when it is 0 (so 1 is drawn
// twice as often). Two readers that draw the same byte collide, and the
// loser draws again.
std::uint16_t DrawReaderByte();

namespace lock_layout_checks {

constexpr std::uint64_t kTableLockLast = kTableLockOffset + kTableLockLength - 1;
constexpr std::uint64_t kWriterLast = kIndexWriterLockOffset + kIndexWriterLockLength - 1;

// 1. Clear of data, below 2^32.
static_assert(kTableLockOffset > kMaxDataFileEnd);
static_assert(kIndexWriterLockOffset > kMaxIndexFileEnd);
static_assert(kBlobWriterLockOffset > kMaxBlobFileEnd);
static_assert(kHeaderLockOffset <= 0xFFFFFFFFull && kWriterLast <= 0xFFFFFFFFull);
// The table lock starts exactly at the byte of the last lockable record.
static_assert(kTableLockOffset == 0xFFFFFFFEull - static_cast<std::uint64_t>(kMaxLockableRecord));

// 2. Record bytes 1..kMaxLockableRecord lie inside the table range.
static_assert(0xFFFFFFFEull - 1 == kTableLockLast);
static_assert(kMaxLockableRecord >= kMaxRecords);

// 3. Reader bytes 1..65,535 lie inside the writer range, in both files.
static_assert(ReaderByteOffset(kLastReaderByte) >= kIndexWriterLockOffset);
static_assert(ReaderByteOffset(kFirstReaderByte) == kWriterLast);
static_assert(kBlobWriterLockOffset == kIndexWriterLockOffset);
static_assert(kBlobWriterLockLength == kIndexWriterLockLength);
static_assert(kBlobReaderLockBase == kIndexReaderLockTop);

// 4. The header byte lies above the table range.
static_assert(kHeaderLockOffset > kTableLockLast);

}  // namespace lock_layout_checks

}  // namespace molvex
