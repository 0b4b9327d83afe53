#!/usr/bin/env bash
# Installs what is missing, builds molvex-sql (release, no tests), makes the
# demonstration database on the first run and answers a sample query on it.
# Extra arguments go to molvex-sql after the sample query, for example:
#   bash scripts/run.sh -e "select Author from refs where Year > 1960"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

build=${LUMORA_RUN_BUILD_DIR:-$root/build/release}
demo=${LUMORA_DEMO_DB:-$root/build/demo-db}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF \
    -DLUMORA_BUILD_UI=OFF -DLUMORA_BUILD_BENCH=OFF
fi
cmake --build "$build" --target molvex-sql molvex-sql-demo

"$build/tools/molvex-sql/molvex-sql-demo" "$demo"
echo "Database folder: $demo"
exec "$build/tools/molvex-sql/molvex-sql" --db "$demo" \
  -e "select Year, Author, Title from refs order by Year" "$@"
