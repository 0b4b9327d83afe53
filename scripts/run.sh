#!/usr/bin/env bash
# Installs what is missing, builds the desktop program lumora and the tools
# that assemble an installation (release, no tests), assembles a runnable
# tree with tools/make-install and starts lumora on its sample database.
# Later runs keep the tree and everything the program wrote in it
# (settings, Global/dbReOpen.txt, records); --fresh assembles it again.
#
# The tree: build/run-tree, or LUMORA_RUN_TREE.
#
# The database password: the one configured for the installation
# (LUMORA_DB_PASSWORD, or the file LUMORA_DB_PASSWORD_FILE names); without
# one the tree gets the tests' development password (make-install
# --dev-secret), and the script says so.
#
# Without a display lumora runs offscreen: it writes a picture of the main
# frame, says where, and exits. Further arguments go to lumora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

fresh=0
if [[ ${1:-} == --fresh ]]; then
  fresh=1
  shift
fi

build=${LUMORA_RUN_BUILD_DIR:-$root/build/release}
tree=${LUMORA_RUN_TREE:-$root/build/run-tree}
if [[ ! -f "$build/build.ninja" ]] || ! grep -q "LUMORA_BUILD_UI:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF \
    -DLUMORA_BUILD_UI=ON -DLUMORA_BUILD_BENCH=OFF
fi
# lumora, the tools make-install needs, and the tools the README's examples
# use on the tree.
cmake --build "$build" --target lumora molvex-sql lumora-admin lumora-datagen lumora-impexp kx-tool \
  lumora-shot lumcite lumfmt

if [[ -d "$tree" && -n "$(ls -A "$tree")" && ! -f "$tree/.lumora-install" ]]; then
  echo "run.sh: $tree was not made by tools/make-install (an earlier run script made it);" >&2
  echo "remove it, or set LUMORA_RUN_TREE to another folder, and run again." >&2
  exit 1
fi
if ((fresh)) || [[ ! -f "$tree/.lumora-install" ]]; then
  install_args=(--build "$build" --force)
  if [[ -z "${LUMORA_DB_PASSWORD:-}" && -z "${LUMORA_DB_PASSWORD_FILE:-}" ]]; then
    install_args+=(--dev-secret)
    echo "No database password is configured: the tree gets the tests' development password (--dev-secret)."
    echo "Set LUMORA_DB_PASSWORD, or LUMORA_DB_PASSWORD_FILE naming a file of mode 0600, for a real one."
  fi
  bash "$root/tools/make-install" "${install_args[@]}" "$tree"
fi

# The program of this build, on the tree: its data stays where it is.
args=(--install-dir "$tree")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: lumora runs offscreen; its messages go to $tree/dialogs.txt."
  args+=(--auto-answer ok --dialog-log "$tree/dialogs.txt" --screenshot "$tree/lumora.png" --quit-after-show)
fi
if (($# == 0)) && [[ -f "$tree/Sample/sample.lsl" ]]; then
  set -- "$tree/Sample/sample.lsl"
fi
exec "$build/app/core/forms/lumora" "${args[@]}" "$@"
