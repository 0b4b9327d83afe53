#!/usr/bin/env bash
# Loads tamba_serve and Debian's nginx on loopback over the same web root,
# one request per connection on both sides (nginx with keepalive_timeout 0,
# ours closes after every answer), with wrk -t2 -c64 -d10s --latency on a
# static file, on our /echo, on our /session-check with a live session
# cookie and on our /page (a template with a 60-row loop). Writes requests per second, p99 latency and the ratio to nginx to
# bench/web/RESULTS.md.
#
#   bash bench/web/http_bench.sh BUILD_DIR [--soak N] [--duration S]
#
# BUILD_DIR should be a release build (cmake -DCMAKE_BUILD_TYPE=Release);
# tamba_serve is built there when missing. --soak N loads our server N
# seconds more and compares its threads, open descriptors and resident
# memory before and after. nginx and wrk are installed from Debian when
# missing. Everything listens on 127.0.0.1 only and every run is bounded.
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [--soak N] [--duration S]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
shift
soak=0
duration=10
while (($#)); do
  case "$1" in
    --soak) soak=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
((soak <= 3600 && duration <= 600)) || { echo "runs are bounded: --soak <= 3600, --duration <= 600" >&2; exit 2; }

# The load tools come from Debian.
missing=()
command -v wrk >/dev/null || missing+=(wrk)
[[ -x /usr/sbin/nginx ]] || command -v nginx >/dev/null || missing+=(nginx)
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

serve=$build/webserver/tamba_serve
[[ -x $serve ]] || cmake --build "$build" --target tamba_serve
webroot=$here/root
file=/static.htm
ours_port=18180
nginx_port=18181

work=$(mktemp -d /tmp/lumora-http-bench.XXXXXX)
ours_pid=
nginx_pid=
cleanup() {
  [[ -n $ours_pid ]] && kill -TERM "$ours_pid" 2>/dev/null && wait "$ours_pid" 2>/dev/null || true
  [[ -n $nginx_pid ]] && kill -TERM "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/tmp"
cat > "$work/nginx.conf" <<EOF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  sendfile on;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  types { text/html htm html; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $webroot;
    index index.htm;
  }
}
EOF

"$serve" --root "$webroot" --port $ours_port --bind 127.0.0.1 --max-threads 100 --timeout 30 > "$work/ours.log" 2>&1 &
ours_pid=$!
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' > "$work/nginx.log" 2>&1 &
nginx_pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$ours_port$file" && curl -s -o /dev/null "http://127.0.0.1:$nginx_port$file" && break
  sleep 0.1
done

# wrk's summary as "requests-per-second p99-in-ms"; further arguments go
# to wrk (headers).
load() {
  local out rps p99
  out=$(wrk -t2 -c64 -d"${2}s" --latency "${@:3}" "$1")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; print v}' <<<"$out")
  echo "$rps ${p99:-?}"
}

# A short warm-up lets our pool grow to the load before anything is measured.
load "http://127.0.0.1:$ours_port$file" 2 >/dev/null
read -r ours_rps ours_p99 < <(load "http://127.0.0.1:$ours_port$file" "$duration")
read -r nginx_rps nginx_p99 < <(load "http://127.0.0.1:$nginx_port$file" "$duration")
read -r echo_rps echo_p99 < <(load "http://127.0.0.1:$ours_port/echo?a=1" "$duration")
# A live session: its cookie from /session-new, checked on every request.
session_cookie=$(curl -si "http://127.0.0.1:$ours_port/session-new" | awk -F'[ ;]' 'tolower($1) == "set-cookie:" {print $2}')
[[ $(curl -s -H "Cookie: $session_cookie" "http://127.0.0.1:$ours_port/session-check") == yes ]] || { echo "no live session" >&2; exit 1; }
read -r session_rps session_p99 < <(load "http://127.0.0.1:$ours_port/session-check" "$duration" -H "Cookie: $session_cookie")
# A template page: a query clone per request walked by a 60-row loop.
read -r page_rps page_p99 < <(load "http://127.0.0.1:$ours_port/page?name=bench" "$duration")
ratio=$(awk -v a="$ours_rps" -v b="$nginx_rps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')

threads() { awk '/^Threads:/ {print $2}' "/proc/$ours_pid/status"; }
fds() { ls "/proc/$ours_pid/fd" | wc -l; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$ours_pid/status"; }
soak_line=
if ((soak > 0)); then
  t0=$(threads) f0=$(fds) r0=$(rss)
  load "http://127.0.0.1:$ours_port$file" "$soak" >/dev/null
  sleep 2  # the last connections finish their drain
  t1=$(threads) f1=$(fds) r1=$(rss)
  soak_line="| soak ${soak} s on our static file | threads $t0 → $t1, descriptors $f0 → $f1, resident $((r0 / 1024)) MB → $((r1 / 1024)) MB ($(awk -v a="$r0" -v b="$r1" 'BEGIN { printf "%+.1f %%", (b - a) * 100 / a }')) |"
fi

results=$here/RESULTS.md
{
  [[ -s $results ]] || printf '# HTTP benchmark results\n\nWritten by `bench/web/http_bench.sh`: wrk -t2 -c64, one request per connection, loopback. Runs are appended, newest last.\n'
  printf '\n## %s, %s cores, %s\n\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" "$(uname -r)"
  printf '| target | requests/s | p99 ms | ours / nginx |\n| --- | --- | --- | --- |\n'
  printf '| static file, tamba_serve | %s | %s | %s |\n' "$ours_rps" "$ours_p99" "$ratio"
  printf '| static file, nginx | %s | %s | |\n' "$nginx_rps" "$nginx_p99"
  printf '| /echo, tamba_serve | %s | %s | |\n' "$echo_rps" "$echo_p99"
  printf '| /session-check with a live cookie, tamba_serve | %s | %s | |\n' "$session_rps" "$session_p99"
  printf '| /page (60-row loop), tamba_serve | %s | %s | |\n' "$page_rps" "$page_p99"
  if [[ -n $soak_line ]]; then
    printf '\n| soak | result |\n| --- | --- |\n%s\n' "$soak_line"
  fi
} >> "$results"
tail -n 12 "$results"
