#pragma once
// The references module's hooks in the data module: the text-search
// statement over Table_fastSrch (BuildTextSearchQuery, flag 0 = AND across
// fields off) and the note citation scan that the note tables' before-post
// runs (scanNoteTempCit). The scan works on the data module's own
// components: Query_misc, Table_link_rec and Database_data (its
// transaction), the settings table, CurrentUserName, and today by the
// clock in the short date form of formats.

#include <functional>

namespace lumora::core {
class TDataModule1;
struct TDataModuleConfig;
}  // namespace lumora::core
namespace lumora::sys {
class Clock;
class FormatSettings;
}  // namespace lumora::sys

namespace lumora::references {

struct TReferencesState;

// Fills the two hooks of config (a hook already filled is kept). module
// gives the data module once it exists; state, clock and formats must
// outlive it.
void InstallDataModuleHooks(core::TDataModuleConfig& config, std::function<core::TDataModule1*()> module,
                            TReferencesState& state, sys::Clock& clock, const sys::FormatSettings& formats);

}  // namespace lumora::references
