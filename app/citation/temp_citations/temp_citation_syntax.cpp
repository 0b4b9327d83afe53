/*
 * Fills the start, end and ID symbols from the settings store, assigning each only when its key
 * yields a value and cutting the ID setting with Copy.
 */
#include "app/citation/temp_citations/temp_citation_syntax.h"

#include "app/citation/stores.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {

void CitationSymbols::Read(const SettingsStore& settings) {
  if (auto v = settings.Read(kStartSymbolKey)) start = *v;
  if (auto v = settings.Read(kEndSymbolKey)) end = *v;
  if (auto v = settings.Read(kNumberSymbolKey)) id = Copy(*v, 1, 1);
}

}  // namespace lumora::citation
