#!/usr/bin/env bash
# Every prompt goes through the dialog service of platform/ui: window code
# elsewhere must not call Qt's message, file or input dialogs itself.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
hits=$(grep -rlE '\bQ(MessageBox|FileDialog|InputDialog)\b' --include='*.h' --include='*.cpp' \
         --exclude-dir=build --exclude-dir=.git . | grep -v '^\./platform/ui/' || true)
if [[ -n "$hits" ]]; then
  echo "Qt dialogs called outside platform/ui (use IDialogs):"
  echo "$hits"
  exit 1
fi
