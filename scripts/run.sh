#!/usr/bin/env bash
# Installs what is missing, builds the desktop program lumora and the tools
# it needs (release, no tests), assembles a runnable tree and starts lumora
# on it. A first run opens the sample database (the template database while
# the installation has no sample) and says so; later runs keep everything
# the program wrote (settings, Global/dbReOpen.txt, records).
#
# The tree (build/run-tree, or LUMORA_RUN_TREE): the shipped Global/ files
# with the global database and the generated vocabulary files, refTypes/,
# index/ and help/. Files already in the tree are never overwritten.
#
# The database password: the one configured for the installation
# (LUMORA_DB_PASSWORD or LUMORA_DB_PASSWORD_FILE); without one, a
# development password made once at random and kept in the tree's
# .db-password (mode 0600).
#
# Without a display lumora runs offscreen: it writes a picture of the main
# frame, says where, and exits. Extra arguments go to lumora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

build=${LUMORA_RUN_BUILD_DIR:-$root/build/release}
tree=${LUMORA_RUN_TREE:-$root/build/run-tree}
if [[ ! -f "$build/build.ninja" ]] || ! grep -q "LUMORA_BUILD_UI:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF \
    -DLUMORA_BUILD_UI=ON -DLUMORA_BUILD_BENCH=OFF
fi
cmake --build "$build" --target lumora molvex-sql lumora-admin lumora_runtime_data

# The tree: shipped data first, then the generated vocabulary; nothing the
# program wrote is replaced.
mkdir -p "$tree/Global" "$tree/index" "$tree/refTypes"
cp -rn "$build/runtime/." "$tree/"
cp -n "$build/vocab/Global/"*.txt "$tree/Global/"
cp -rn "$build/vocab/refTypes/." "$tree/refTypes/"

if [[ -z "${LUMORA_DB_PASSWORD:-}" && -z "${LUMORA_DB_PASSWORD_FILE:-}" ]]; then
  secret="$tree/.db-password"
  if [[ ! -s "$secret" ]]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12 >"$secret" && echo >>"$secret")
  fi
  chmod 600 "$secret"
  export LUMORA_DB_PASSWORD_FILE="$secret"
  echo "No database password is configured: using the development password in $secret."
  echo "Set LUMORA_DB_PASSWORD, or LUMORA_DB_PASSWORD_FILE naming a file of mode 0600, for a real one."
fi

args=(--install-dir "$tree")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: lumora runs offscreen; its messages go to $tree/dialogs.txt."
  args+=(--auto-answer ok --dialog-log "$tree/dialogs.txt" --screenshot "$tree/lumora.png" --quit-after-show)
fi
exec "$build/app/core/forms/lumora" "${args[@]}" "$@"
