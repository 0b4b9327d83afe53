#!/usr/bin/env bash
# The test tree and make-install's refusals: --test-fixtures adds the
# fixture rows and changes no shipped row; a non-empty folder that
# make-install did not make, the source tree and a run without a password
# are refused with a message that says why; --force replaces a tree it
# made.
source "$(dirname "$0")/lib.sh"

# Every row of the shipped tree is in the test tree, unchanged.
if [[ ! -f $tree_test/.lumora-install ]]; then
  fail "the build made no test tree in $tree_test"
else
  for db in Global Template Sample; do
    [[ -d $tree/$db ]] || continue
    missing=$(comm -23 <(dump_db "$tree/$db" | sort) <(dump_db "$tree_test/$db" | sort))
    [[ -z $missing ]] || fail "the test fixtures changed shipped rows of $db: $(head -c 2000 <<<"$missing")"
  done
  if [[ -d $tree_test/Sample && -d $src/tests/data/install-fixtures/sample ]]; then
    for title in '<script>alert(1)</script>' '"quoted"' 'a & b < c'; do
      got=$("$molvex_sql" --db "$tree_test/Sample" --param "t=$title" -e "select Title from bib where Title = :t")
      [[ $got == "Title"$'\n'"$title"$'\n'"rows: 1" ]] || fail "the fixture title $title does not read back: $got"
      got=$("$molvex_sql" --db "$tree/Sample" --param "t=$title" -e "select count(*) from bib where Title = :t")
      [[ $got == *$'\n0\nrows: 1' ]] || fail "the shipped tree holds the fixture title $title"
    done
  else
    echo "no sample fixtures yet: their titles are not checked"
  fi
fi

# refused CASE EXPECTED ARGS...: make-install refuses, saying EXPECTED.
refused() {
  local name=$1 expected=$2 out
  shift 2
  if out=$(bash "$make_install" --build "$build" "$@" 2>&1); then
    fail "$name: make-install did not refuse"
  else
    expect_in "$out" "$expected" "$name"
  fi
}
mkdir -p "$scratch/foreign"
echo "keep me" >"$scratch/foreign/notes.txt"
refused "a folder it did not make" "is not empty and was not made by make-install" --dev-secret "$scratch/foreign"
refused "the same with --force" "is not empty and was not made by make-install" --dev-secret --force "$scratch/foreign"
[[ $(cat "$scratch/foreign/notes.txt") == "keep me" ]] || fail "the foreign folder was touched"
refused "the source tree" "is or contains the source tree" --dev-secret --force "$src"
refused "a folder holding the source tree" "is or contains the source tree" --dev-secret --force "$(dirname "$src")"
refused "the root folder" "is or contains the source tree" --dev-secret --force /
LUMORA_DB_PASSWORD='' refused "no password" "set LUMORA_DB_PASSWORD or give --secret-file F" "$scratch/no-secret"
refused "an unknown option" "unknown option --colour" --colour "$scratch/x"
[[ ! -e $scratch/no-secret ]] || fail "a refused run made its folder"

# A tree make-install made is replaced with --force only.
bash "$make_install" --build "$build" --only global "$scratch/global" >/dev/null 2>&1 ||
  fail "make-install --only global failed"
touch "$scratch/global/left-over"
refused "a tree it made, without --force" "--force replaces it" --only global "$scratch/global"
out=$(bash "$make_install" --build "$build" --only global --force "$scratch/global" 2>&1) ||
  fail "--force did not replace the tree: $out"
[[ ! -e $scratch/global/left-over ]] || fail "--force kept a file of the old tree"
finish
