#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need.
# Idempotent: asks dpkg-query first and installs only what is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config lld libgtest-dev libgmock-dev
          libicu-dev zlib1g-dev libsqlite3-dev qt6-base-dev fonts-dejavu-core
          python3 libxml2-utils nlohmann-json3-dev libpcre2-dev
          pandoc nodejs citation-style-language-styles citation-style-language-locales bibtool python3-bibtexparser
          libreoffice-writer-nogui poppler-utils unrtf qt6-qpa-plugins xvfb)
# npm comes with some builds of nodejs; Debian's own package only where it
# does not.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The citeproc runner of the conformance tests, at the versions its lock
# file pins. It needs the network: offline the tests that use it skip (or
# fail under CI), and this step says so instead of failing.
runner="$(cd "$(dirname "$0")/.." && pwd)/app/citation/conformance/citeproc"
if [[ ! -d "$runner/node_modules/citeproc" ]]; then
  if ! (command -v npm >/dev/null 2>&1 && npm ci --prefix "$runner" --no-audit --no-fund --loglevel=error); then
    echo "deps.sh: npm ci in $runner failed (offline?); the citeproc conformance tests will skip" >&2
  fi
fi
