#!/usr/bin/env bash
# A read-only installation: the tree copied to a folder the test user
# cannot write, LUMORA_HOME unset and XDG_DATA_HOME a temporary folder.
# lumora-admin --install-dir on the copy, verifying Sample/sample.lsl
# (Template/template.lsl while the tree has no sample), seeds
# $XDG_DATA_HOME/Lumora, opens and verifies the database there, and the
# copy is the same before and after.
source "$(dirname "$0")/lib.sh"

[[ -f $tree/.lumora-install ]] || { fail "the build made no tree in $tree"; finish; }
marker=Sample/sample.lsl
[[ -f $tree/$marker ]] || marker=Template/template.lsl

copy=$scratch/installed
copy_tree "$tree" "$copy"
data=$scratch/user-data
mkdir -p "$data/config" "$data/run"
chmod 0700 "$data/run"

# A mode bit does not stop root: root runs the check as an unprivileged
# user, else through a read-only bind mount; it is skipped only when
# neither works.
runner=()
if (($(id -u) == 0)); then
  nobody=65534
  chown -R "$nobody:$nobody" "$data"
  if setpriv --reuid=$nobody --regid=$nobody --clear-groups -- test -x "$admin" 2>/dev/null &&
     setpriv --reuid=$nobody --regid=$nobody --clear-groups -- test -r "$copy/Global/dbReOpen.txt" 2>/dev/null; then
    runner=(setpriv --reuid=$nobody --regid=$nobody --clear-groups --)
    setpriv --reuid=$nobody --regid=$nobody --clear-groups -- test -w "$copy" &&
      { fail "the unprivileged user can write the copy"; finish; }
  elif unshare -m true 2>/dev/null; then
    runner=(unshare -m bash -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' bind "$copy")
  else
    echo "SKIPPED: running as root, and neither setpriv nor a bind mount can take the right to write away"
    exit 0
  fi
else
  chmod -R a-w "$copy"
fi

sums() { (cd "$copy" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(sums)
out=$(env -u LUMORA_HOME XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data/config" XDG_RUNTIME_DIR="$data/run" HOME="$data" \
  LUMORA_DB_PASSWORD="$dev_password" "${runner[@]}" "$admin" --install-dir "$copy" verify "$marker" 2>&1) ||
  fail "verify on the read-only copy failed: $out"
expect_in "$out" "No corruption was found in your database." "verify on the read-only copy"
[[ -f $data/Lumora/$marker ]] || fail "the per-user folder $data/Lumora was not seeded with $marker"
[[ -f $data/Lumora/Lumora.version ]] || fail "the per-user folder holds no version file"
[[ -f $data/Lumora/Global/dbReOpen.txt ]] || fail "the per-user folder has no Global/"
[[ $(sums) == "$before" ]] || fail "the read-only copy changed"
finish
