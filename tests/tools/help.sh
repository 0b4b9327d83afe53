#!/usr/bin/env bash
# help.sh PROGRAM...: each program answers --help (the usage on standard
# output, exit 0), --version (its name and a version, exit 0) and refuses
# --bogus (its name and the usage on standard error, exit 2), writing
# nothing in the folder it runs in.
set -uo pipefail
export LC_ALL=C
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
(($#)) || fail "no programs given"
for program in "$@"; do
  name=$(basename "$program")
  out=$("$program" --help 2>"$scratch/err") code=$? || true
  [[ $code == 0 ]] || fail "$name --help: exit $code"
  [[ $out == usage:* ]] || fail "$name --help: no usage on standard output: $out"
  out=$("$program" --version 2>/dev/null) code=$? || true
  [[ $code == 0 && $out =~ ^$name\ [0-9]+(\.[0-9]+)+$ ]] || fail "$name --version: exit $code, \"$out\""
  out=$("$program" --bogus 2>"$scratch/err") code=$? || true
  err=$(<"$scratch/err")
  [[ $code == 2 ]] || fail "$name --bogus: exit $code"
  [[ -z $out ]] || fail "$name --bogus: wrote on standard output: $out"
  [[ $err == *--bogus* && $err == *usage:* ]] || fail "$name --bogus: the option or the usage missing: $err"
  rm -f "$scratch/err"
  leftover=$(ls -A "$scratch")
  [[ -z $leftover ]] || fail "$name: left $leftover in the folder it ran in"
done
if ((failures)); then
  printf '%d failure(s)\n' "$failures" >&2
  exit 1
fi
printf 'tools_help: %d programs\n' "$#"
