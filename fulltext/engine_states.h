#pragma once
// The state set of a full-text engine: 16 bits, one per state.
//
// | bit | state   | set while                                                  |
// |-----|---------|------------------------------------------------------------|
// | 0   | make    | an index build runs                                        |
// | 1   | build   | a build reads text records (the cache then drops nothing)  |
// | 2   | write   | a build writes the cached bitmaps to the words table       |
// | 3   | index   | the words table's secondary indexes are added after a build|
// | 4   | update  | the updater handles one record event                       |
// | 5   | search  | a search runs, or the properties are read for one          |
// | 6   | -       | not used                                                   |
// | 7   | verify  | a search re-reads candidate records                        |
// | 8   | rank    | the rank table is built                                    |
// | 9   | match   | a match maker copies hits                                  |
// | 10  | cancel  | the operation was cancelled or timed out                   |

#include <cstdint>
#include <initializer_list>

namespace lumora::fulltext {

enum TEngineState : int {
  esMake = 0,
  esBuild = 1,
  esWrite = 2,
  esIndex = 3,
  esUpdate = 4,
  esSearch = 5,
  esVerify = 7,
  esRank = 8,
  esMatch = 9,
  esCancel = 10,
};
inline constexpr int kLastEngineState = esCancel;

struct TEngineStates {
  std::uint16_t Bits = 0;

  constexpr TEngineStates() = default;
  constexpr TEngineStates(std::initializer_list<TEngineState> states) {
    for (const TEngineState s : states) Include(s);
  }
  static constexpr TEngineStates FromBits(std::uint16_t bits) {
    TEngineStates s;
    s.Bits = bits;
    return s;
  }

  constexpr bool Contains(int s) const { return (Bits >> s) & 1u; }
  constexpr void Include(int s) { Bits = static_cast<std::uint16_t>(Bits | (1u << s)); }
  constexpr void Exclude(int s) { Bits = static_cast<std::uint16_t>(Bits & ~(1u << s)); }
  constexpr bool Empty() const { return Bits == 0; }
  constexpr TEngineStates operator|(TEngineStates o) const { return FromBits(static_cast<std::uint16_t>(Bits | o.Bits)); }
  constexpr bool operator==(const TEngineStates&) const = default;
};

}  // namespace lumora::fulltext
