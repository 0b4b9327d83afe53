#!/usr/bin/env bash
# The installation tree: the build's tree and one made into a folder whose
# path holds a blank and "é" both open and list what they should; two runs
# into two folders give the same tables, rows, word tables and text files;
# no file names the build folder and the programs link nothing from it; the
# password is never printed.
source "$(dirname "$0")/lib.sh"

[[ -f $tree/.lumora-install ]] || { fail "the build made no tree in $tree"; finish; }

# The tables the shipped scripts create, in byte order.
created_tables() {
  grep -oiE 'create table( if not exists)? +"?[A-Za-z_0-9]+' "$1" | sed -E 's/.* +"?//' | sort -u
}
global_tables=$(created_tables "$src/data/global-db/schema.sql")
user_tables=$(created_tables "$src/data/Global/database_create.sql")
filter_count=$(find "$src/data/global-db/filters" -name '*.filter' | wc -l)

# check_tree T NAME: what a user of the tree T finds.
check_tree() {
  local t=$1 name=$2 listed marker out
  listed=$(tables_of "$t/Global")
  [[ $(comm -23 <(printf '%s\n' "$global_tables") <(printf '%s\n' "$listed")) == "" ]] ||
    fail "$name: Global lacks tables: $(comm -23 <(printf '%s\n' "$global_tables") <(printf '%s\n' "$listed") | tr '\n' ' ')"
  out=$("$impexp" filters --global "$t/Global")
  [[ $(python3 -c 'import json,sys; print(len(json.load(sys.stdin)))' <<<"$out") == "$filter_count" ]] ||
    fail "$name: lumora-impexp filters does not list the $filter_count filters: $out"
  for marker in Template/template.lsl Sample/sample.lsl; do
    if [[ $marker == Sample/* && ! -d $src/data/sample ]]; then
      echo "$name: no data/sample yet, the tree has no sample database"
      continue
    fi
    [[ -f $t/$marker ]] || { fail "$name: no $marker"; continue; }
    # The first run on the user's machine opens the sample.
    cmp -s "$t/Global/dbReOpen.txt" "$src/data/Global/dbReOpen.txt" ||
      fail "$name: Global/dbReOpen.txt is not the shipped one"
    # The marker names paths inside the installation only.
    [[ $(tr -d '\r' <"$t/$marker" | head -1) == "$marker" ]] || fail "$name: $marker does not name itself relatively"
    listed=$(tables_of "$t/${marker%%/*}")
    [[ $(comm -23 <(printf '%s\n' "$user_tables") <(printf '%s\n' "$listed")) == "" ]] ||
      fail "$name: ${marker%%/*} lacks user tables"
    out=$("$admin" --install-dir "$t" verify "$t/$marker" 2>&1) || fail "$name: verify $marker failed: $out"
    expect_in "$out" "No corruption was found in your database." "$name: verify $marker"
  done
}

# The build's tree, checked on a copy: verify opens the tables for writing.
copy_tree "$tree" "$scratch/build-tree"
check_tree "$scratch/build-tree" "build/tree"

# Two runs: one into a folder whose path holds a blank and "é", its
# password from a file; one from the environment.
a="$scratch/a folder é/tree"
b=$scratch/b
out_a=$(env -u LUMORA_DB_PASSWORD bash "$make_install" --build "$build" --secret-file "$password_file" "$a" 2>&1) ||
  fail "make-install into \"$a\" failed: $out_a"
out_b=$(bash "$make_install" --build "$build" "$b" 2>&1) || fail "make-install into $b failed: $out_b"
[[ $out_a$out_b != *"$dev_password"* ]] || fail "make-install printed the password"
[[ $(stat -c %a "$a/.db-password") == 600 ]] || fail "the password file is not of mode 0600"
check_tree "$a" "the tree in \"$a\""

# Two runs, the same result.
[[ $(tables_of "$a/Global") == $(tables_of "$b/Global") ]] || fail "the two runs' global tables differ"
diff <(dump_db "$a/Global") <(dump_db "$b/Global") >"$scratch/global.diff" ||
  fail "the two runs' global databases differ: $(head -20 "$scratch/global.diff")"
for db in Template Sample; do
  [[ -d $a/$db ]] || continue
  diff <(dump_db "$a/$db") <(dump_db "$b/$db") >"$scratch/$db.diff" ||
    fail "the two runs' $db databases differ: $(head -20 "$scratch/$db.diff")"
done
for words in wb_sample wn_sample; do
  [[ -d $a/Sample ]] || continue
  [[ -f $a/index/$words.DAT ]] || { fail "the tree has a sample but no index/$words"; continue; }
  diff <("$kx" props "$a/index" "$words" 2>&1) <("$kx" props "$b/index" "$words" 2>&1) >"$scratch/props.diff" ||
    fail "the two runs' $words properties differ: $(head -20 "$scratch/props.diff")"
  diff <("$molvex_sql" --db "$a/index" -e "select * from $words" 2>&1) \
    <("$molvex_sql" --db "$b/index" -e "select * from $words" 2>&1) >"$scratch/words.diff" ||
    fail "the two runs' $words words differ: $(head -20 "$scratch/words.diff")"
done
[[ $(text_files_of "$a") == $(text_files_of "$b") ]] || fail "the two runs made different files"
while IFS= read -r file; do
  cmp -s "$a/$file" "$b/$file" || fail "the two runs' $file differ"
done < <(text_files_of "$a")

# Relocatable: no file names the folders of this machine's build, and the
# programs link nothing from it.
for t in "$a" "$b" "$scratch/build-tree"; do
  while IFS= read -r file; do
    [[ -x $file ]] || fail "$file names a folder of the machine that built it"
  done < <(grep -rlaF -e "$build" -e "$t" -e "$src/" "$t" || true)
  while IFS= read -r -d '' file; do
    ! ldd "$file" 2>/dev/null | grep -qF "$build" || fail "$file links from the build folder"
  done < <(find "$t" -type f -perm -u+x -print0)
done
finish
