#!/usr/bin/env bash
# lumora-impexp mkdb and make-install --only global follow the one list of
# data/global-db/steps.tsv: their global databases agree table by table.
source "$(dirname "$0")/lib.sh"

out=$("$impexp" mkdb --out "$scratch/mkdb") || fail "mkdb failed: $out"
out=$(bash "$make_install" --build "$build" --only global "$scratch/tree" 2>&1) || fail "make-install --only global failed: $out"
[[ $(tables_of "$scratch/mkdb") == $(tables_of "$scratch/tree/Global") ]] || fail "the table lists differ"
diff <(dump_db "$scratch/mkdb") <(dump_db "$scratch/tree/Global") >"$scratch/diff" ||
  fail "the databases differ: $(head -40 "$scratch/diff")"
# Every step of the list left its mark: the filters and the seed rows.
[[ $("$molvex_sql" --db "$scratch/tree/Global" -e 'select count(*) from imp_type') == *$'\n'"$(find "$src/data/global-db/filters" -name "*.filter" | wc -l)"$'\n'"rows: 1" ]] ||
  fail "the filters are not all in the global database"
finish
