#!/usr/bin/env bash
# Fails when this installation's database password appears in a file that
# git tracks: the password is configuration and must never be committed.
#
#   bash scripts/check_secret.sh [ROOT]
#
# The password is the one the programs read: LUMORA_DB_PASSWORD, else the
# first line of the file named by LUMORA_DB_PASSWORD_FILE. ROOT is the git
# work tree to search (default: this repository). Only the names of the
# files holding the password are printed, never the password; it reaches
# grep through a pipe, not the command line. Exit status: 0 not found (or
# no password configured, said on stderr), 1 found, 2 the password file
# cannot be read or ROOT is no git work tree.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

secret=${LUMORA_DB_PASSWORD:-}
if [[ -z "$secret" && -n "${LUMORA_DB_PASSWORD_FILE:-}" ]]; then
  if [[ ! -r "$LUMORA_DB_PASSWORD_FILE" || ! -f "$LUMORA_DB_PASSWORD_FILE" ]]; then
    echo "check_secret: the password file \"$LUMORA_DB_PASSWORD_FILE\" cannot be read" >&2
    exit 2
  fi
  IFS= read -r secret < "$LUMORA_DB_PASSWORD_FILE" || true
  secret=${secret%$'\r'}
fi
if [[ -z "$secret" ]]; then
  echo "check_secret: no database password configured (LUMORA_DB_PASSWORD or LUMORA_DB_PASSWORD_FILE); nothing to check" >&2
  exit 0
fi

if ! git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  echo "check_secret: \"$root\" is no git work tree" >&2
  exit 2
fi
cd "$root"
hits=$(git ls-files -z | xargs -0 -r grep -l -s -F -f <(printf '%s\n' "$secret") -- || true)
if [[ -n "$hits" ]]; then
  echo "The configured database password appears in these tracked files:"
  echo "$hits"
  exit 1
fi
