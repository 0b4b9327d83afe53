#!/bin/sh
# Makes again the fixtures of this folder that other programs write:
# xampl.bib from Debian's texlive-base, its RIS, EndNote and ISI forms by
# bibutils, and three catalogue records of YAZ's test server by zoomsh.
# Needs the Debian packages yaz and bibutils (apt-get install yaz bibutils);
# the tests need neither. The tools are only run, never linked.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "$ztest" 2>/dev/null || true; rm -rf "$work"' EXIT
ztest=

# xampl.bib, unmodified, from texlive-base.
(cd "$work" && apt-get download texlive-base >/dev/null && dpkg-deb -x texlive-base_*.deb tl)
cp "$work/tl/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib" "$here/bibtex/xampl.bib"

# bibutils: BibTeX to its MODS XML, then to RIS, EndNote and ISI text.
bib2xml "$here/bibtex/xampl.bib" >"$work/xampl.xml" 2>/dev/null
xml2ris "$work/xampl.xml" >"$here/ris/xampl_bibutils.ris" 2>/dev/null
xml2end "$work/xampl.xml" >"$here/endnote/xampl_bibutils.enw" 2>/dev/null
xml2isi "$work/xampl.xml" >"$here/isi/xampl_bibutils.isi" 2>/dev/null

# YAZ's test server on the loopback address; the first three hits of
# "computer" in the line display and as MARCXML.
port=${ZTEST_PORT:-9999}
yaz-ztest -l "$work/ztest.log" "tcp:127.0.0.1:$port" &
ztest=$!
sleep 1
fetch() {
  printf 'open tcp:127.0.0.1:%s/Default\nfind computer\nset preferredRecordSyntax usmarc\nshow 0 3%s\nquit\n' \
    "$port" "$1" | zoomsh
}
fetch "" >"$here/marc_line/ztest_3.txt"
fetch " xml" >"$here/marcxml/ztest_3.xml"
echo "fixtures written; compare with git diff"
