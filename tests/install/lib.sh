# shellcheck shell=bash disable=SC2034
# Shared by the installation tests (sourced): the tools of the build, a
# scratch folder removed at exit, checks that count failures, and dumps of
# databases for comparing them table by table.
set -euo pipefail
export LC_ALL=C
src=${LUMORA_SOURCE_DIR:?the source tree}
build=${LUMORA_BUILD_DIR:?the build folder}
make_install=$src/tools/make-install
molvex_sql=$build/tools/molvex-sql/molvex-sql
admin=$build/tools/lumora-admin/lumora-admin
impexp=$build/tools/lumora-impexp/lumora-impexp
kx=$build/tools/kx-tool/kx-tool
tree=$build/tree
tree_test=$build/tree-test
# The password of the build's trees (make-install --dev-secret).
readonly dev_password=lumora-test-pw

scratch=$(mktemp -d)
chmod 0755 "$scratch"
cleanup() {
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
password_file=$scratch/password
(umask 077 && printf '%s\n' "$dev_password" >"$password_file")
# The tools see no configuration of the user running the tests.
unset LUMORA_HOME LUMORA_DB_PASSWORD_FILE
export LUMORA_DB_PASSWORD=$dev_password
mkdir -m 0700 "$scratch/.run"
export XDG_CONFIG_HOME=$scratch/.config XDG_DATA_HOME=$scratch/.data XDG_RUNTIME_DIR=$scratch/.run

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
finish() {
  if ((failures)); then
    printf '%d check(s) failed\n' "$failures" >&2
    exit 1
  fi
  printf 'all checks passed\n'
}
# expect_in TEXT PART WHAT: TEXT holds PART.
expect_in() {
  [[ $1 == *"$2"* ]] || fail "$3: \"$2\" not in: $1"
}

# The tables of a database folder, one a line, in byte order.
tables_of() {
  "$molvex_sql" --db "$1" --tables | sort
}

# The rows of every table of a database folder: "== table", the header,
# then the rows in byte order, with the stamp fields (dates and times of
# creation, change and deletion, the last post) left out. One run of
# molvex-sql reads them all; each result ends with its "rows: N" line.
dump_db() {
  local db=$1 table tables
  local -a statements=()
  tables=$(tables_of "$db")
  while IFS= read -r table; do
    [[ -n $table ]] && statements+=(-e "select * from \"$table\"")
  done <<<"$tables"
  ((${#statements[@]})) || return 0
  "$molvex_sql" --db "$db" --password-file "$password_file" "${statements[@]}" |
    awk -F '\t' -v OFS='\t' -v tables="$tables" '
      BEGIN { count = split(tables, names, "\n"); n = 0; start = 1 }
      start {
        printf "== %s\n", names[++n]
        split("", keep)
        for (i = 1; i <= NF; i++) keep[i] = $i !~ /^(Date_created|Date_modified|Date_deleted|Time_deleted|Last_post)$/
      }
      /^rows: [0-9]+$/ && !start { close("sort"); start = 1; next }
      {
        line = ""; first = 1
        for (i = 1; i <= NF; i++) if (keep[i]) { line = line (first ? "" : OFS) $i; first = 0 }
        if (start) { print line; fflush(); start = 0 } else print line | "sort"
      }'
}

# The regular files of a tree that are neither tables (.DAT, .IDX, .BLB)
# nor programs (the only executable files), relative to it, one a line.
text_files_of() {
  (cd "$1" && find . -type f ! -perm -u+x ! -iname '*.dat' ! -iname '*.idx' ! -iname '*.blb' -print | sort)
}

# copy_tree FROM TO: a copy of a tree without its programs, modes kept.
copy_tree() {
  mkdir -p "$2"
  tar -C "$1" --exclude=./lumora --exclude=./Lumonet/lumonet --exclude=./Tools/lumoaide -cf - . | tar -C "$2" -xpf -
}
