/*
 * Gives a record's link display text, either from an in-memory map or with one keyed select on the
 * record's table through the data module's shared Query_misc.
 */
#include "app/notes/commands/record_texts.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "engine/components/molvex_query.h"

namespace lumora::notes {

std::optional<std::string> MemoryRecordTexts::text(const std::string& kind, int id) {
  // The call is made only for its check: an unknown kind raises before the map is searched, so
  // both backends reject the same kinds.
  core::RequireRecordKind(kind);
  auto it = texts.find({kind, id});
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> DataModuleRecordTexts::text(const std::string& kind, int id) {
  const core::TRecordKind& k = core::RequireRecordKind(kind);
  molvex::TMolvexQuery* misc = module_.Query_misc;
  misc->Close();
  misc->SetSQLText(std::string("select * from ") + k.Table + " where " + k.KeyField + "=" + std::to_string(id));
  misc->Open();
  std::optional<std::string> out;
  // An empty result leaves out as nullopt.
  if (!misc->IsEmpty()) out = core::RecordDisplayText(misc, k);
  misc->Close();
  return out;
}

}  // namespace lumora::notes
