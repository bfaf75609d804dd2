#!/usr/bin/env bash
# Patch-run benchmark: a full vorn-patch run (fresh writable directory each time) against
# `curl --parallel --parallel-max 3` fetching the same URLs (version query, list, every file)
# into a fresh folder, in the same run, round by round. Each round runs vorn-patch, curl, and
# curl followed by one file-system sync (the patch run syncs once at its end), in an order
# shuffled per round; the seed is printed, --seed repeats it.
#
# Every run of both sides is checked: its exit status, and every listed file's size and CRC
# against the server's copy (cksum). A run that fails or fetches different bytes stops the
# benchmark with a non-zero exit.
#
# Workloads:
#   small        2,000 files of 16 KiB, on vorn-devserver and on nginx
#   large        20 files of 8 MiB, on vorn-devserver and on nginx
#   latency-5    300 files of 16 KiB, vorn-devserver waiting 5 ms before every file (--fault delay_ms)
#   latency-20   the same with 20 ms: what the three parallel transfers are for
# Then the start-up scan benchmark (patch_scan_bench).
#
#   bench/patch_bench.sh [--bin DIR] [--rounds N] [--work DIR] [--seed N] [--only W1,W2,...] [--no-scan]
#
# --bin     the build's bin/ (default build/default/bin)
# --rounds  counted rounds per workload and server after one warm-up round (default 5)
# --work    where content, server folders and downloads go (default a new folder in $TMPDIR or
#           /tmp); put it on tmpfs (/dev/shm) to leave the disk out of the figures
# --only    a comma-separated list of workloads (default: all four)
#
# Needs Debian's nginx (not part of the normal setup; `apt-get install nginx-light` or
# `apt-get install nginx`), curl and cksum (coreutils).
set -euo pipefail

BIN=build/default/bin
ROUNDS=5
WORK_PARENT=${TMPDIR:-/tmp}
SEED=$(( $(date +%s) % 32768 ))
WORKLOADS="small large latency-5 latency-20"
SCAN=1
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) BIN=$2; shift 2 ;;
        --rounds) ROUNDS=$2; shift 2 ;;
        --work) WORK_PARENT=$2; shift 2 ;;
        --seed) SEED=$2; shift 2 ;;
        --only) WORKLOADS=${2//,/ }; shift 2 ;;
        --no-scan) SCAN=0; shift ;;
        -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "patch_bench: unknown argument $1" >&2; exit 2 ;;
    esac
done
for w in $WORKLOADS; do
    case "$w" in small|large|latency-5|latency-20) ;; *) echo "patch_bench: unknown workload $w" >&2; exit 2 ;; esac
done

NGINX=$(command -v nginx || true)
[ -z "$NGINX" ] && [ -x /usr/sbin/nginx ] && NGINX=/usr/sbin/nginx
if [ -z "$NGINX" ]; then
    echo "patch_bench: nginx not found. Install Debian's nginx: apt-get install nginx-light (or nginx)" >&2
    exit 2
fi
for tool in curl cksum; do
    command -v $tool >/dev/null || { echo "patch_bench: $tool not found" >&2; exit 2; }
done
for tool in vorn-patch vorn-content vorn-devserver patch_scan_bench; do
    [ -x "$BIN/$tool" ] || { echo "patch_bench: $BIN/$tool missing: build first (cmake --build --preset default)" >&2; exit 2; }
done
BIN=$(cd "$BIN" && pwd)

WORK=$(mktemp -d "$WORK_PARENT/vorn-patch-bench.XXXXXX")
chmod 755 "$WORK"  # nginx's workers may run as another user
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

log() { echo "patch_bench: $*" >&2; }
fail() { echo "patch_bench: FAILED: $*" >&2; exit 1; }

# --- content -------------------------------------------------------------------------------
# Content sets: small (also served with latency), large.
log "making content in $WORK"
mkdir -p "$WORK/src-small" "$WORK/src-large" "$WORK/src-latency"
for d in $(seq -w 0 19); do
    mkdir -p "$WORK/src-small/d$d"
    head -c $((100 * 16384)) /dev/urandom | split -b 16384 -a 3 -d - "$WORK/src-small/d$d/f"
done
for d in 0 1 2; do
    mkdir -p "$WORK/src-latency/d$d"
    head -c $((100 * 16384)) /dev/urandom | split -b 16384 -a 3 -d - "$WORK/src-latency/d$d/f"
done
for i in $(seq -w 0 19); do head -c $((8 << 20)) /dev/urandom > "$WORK/src-large/big$i.bin"; done
for c in small large latency; do
    "$BIN/vorn-content" pack "$WORK/src-$c" "$WORK/out-$c" >/dev/null
done

# --- servers -------------------------------------------------------------------------------
start_devserver() {  # name content [fault]
    local extra=()
    [ -n "${3:-}" ] && extra=(--fault "$3")
    "$BIN/vorn-devserver" --root "$WORK/out-$2" --port 0 --quiet "${extra[@]}" >"$WORK/dev-$1.url" 2>"$WORK/dev-$1.log" &
    PIDS+=($!)
}
start_devserver small small
start_devserver large large
start_devserver latency-5 latency 'files/*:delay_ms=5'
start_devserver latency-20 latency 'files/*:delay_ms=20'

start_nginx() {
    local port conf="$WORK/nginx/nginx.conf"
    mkdir -p "$WORK/nginx/logs" "$WORK/nginx/tmp"
    for attempt in $(seq 1 20); do
        port=$((20000 + RANDOM % 30000))
        for c in small large; do
            sed "s|{base}|http://127.0.0.1:$port/$c/files/|" "$WORK/out-$c/version.txt" >"$WORK/out-$c/version-nginx.txt"
        done
        cat >"$conf" <<EOF
worker_processes 2;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    keepalive_timeout 30s;
    client_body_temp_path $WORK/nginx/tmp;
    proxy_temp_path $WORK/nginx/tmp;
    fastcgi_temp_path $WORK/nginx/tmp;
    uwsgi_temp_path $WORK/nginx/tmp;
    scgi_temp_path $WORK/nginx/tmp;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        location = /small/version.php { default_type text/plain; alias $WORK/out-small/version-nginx.txt; }
        location = /large/version.php { default_type text/plain; alias $WORK/out-large/version-nginx.txt; }
        location /small/files/ { alias $WORK/out-small/files/; }
        location /large/files/ { alias $WORK/out-large/files/; }
    }
}
EOF
        "$NGINX" -p "$WORK/nginx" -c "$conf" -g 'daemon off;' 2>>"$WORK/nginx/logs/start.log" &
        local pid=$!
        for _ in $(seq 1 50); do
            if curl -sf "http://127.0.0.1:$port/small/version.php" >/dev/null 2>&1; then
                PIDS+=("$pid")
                NGINX_URL="http://127.0.0.1:$port/"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    log "nginx did not start; its log:"
    cat "$WORK/nginx/logs/"*.log >&2
    exit 1
}
start_nginx

wait_url() {
    for _ in $(seq 1 100); do
        [ -s "$1" ] && head -1 "$1" | grep -q '^http' && { head -1 "$1"; return 0; }
        sleep 0.05
    done
    fail "a dev server printed no URL ($1)"
}
declare -A DEV_URL
for s in small large latency-5 latency-20; do DEV_URL[$s]=$(wait_url "$WORK/dev-$s.url"); done

content_of() { case "$1" in latency-*) echo latency ;; *) echo "$1" ;; esac; }

# version URL of a workload on a server
version_url() {
    case "$2" in
        devserver) echo "${DEV_URL[$1]}version.php" ;;
        nginx) echo "${NGINX_URL}$1/version.php" ;;
    esac
}

# For a workload on a server: curl's config (the version query, the list and every listed
# file, each to its own output) and the expected files (cksum lines: CRC, size, name) from the
# server's own copies.
prepare() {
    local w=$1 server=$2 url base list answer c
    c=$(content_of "$w")
    url=$(version_url "$w" "$server")
    answer=$(curl -sf "$url?mkt=GOOG&ver=68932") || fail "no version answer from $url"
    base=$(printf '%s\n' "$answer" | sed -n 2p)
    list="crc_pvrf$(printf '%s\n' "$answer" | sed -n 3p)"
    gzip -dc "$WORK/out-$c/files/$list" | cut -d, -f1 >"$WORK/names"
    echo "$list" >>"$WORK/names"
    {
        printf 'url = "%s?mkt=GOOG&ver=68932"\noutput = "version.txt"\n' "$url"
        while read -r name; do printf 'url = "%s%s"\noutput = "%s"\n' "$base" "$name" "$name"; done <"$WORK/names"
    } >"$WORK/curl.conf"
    (cd "$WORK/out-$c/files" && xargs -d '\n' cksum <"$WORK/names") >"$WORK/expected"
}

# Every listed file under dir, with the server's size and CRC.
check_files() {  # dir side
    local got="$WORK/got"
    if ! (cd "$1" && xargs -d '\n' cksum <"$WORK/names") >"$got" 2>"$WORK/cksum.err"; then
        fail "$2 left files missing: $(head -3 "$WORK/cksum.err" | tr '\n' ' ')"
    fi
    if ! cmp -s "$got" "$WORK/expected"; then
        fail "$2 fetched files that differ from the server's: $(diff "$WORK/expected" "$got" | grep '^>' | head -3 | tr '\n' ' ')"
    fi
}

# "wall cpu status" of one run of the command (its children included); output to last.out/err.
time_run() {
    local TIMEFORMAT='%R %U %S' out status=0
    out=$({ time "$@" >"$WORK/last.out" 2>"$WORK/last.err"; } 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then echo "0 0 $status"; else echo "$out" | awk '{ printf "%.4f %.4f 0\n", $1, $2 + $3 }'; fi
}

# Each run leaves "wall cpu" in $WORK/result-SIDE, or stops the benchmark.
run_patch() {  # url
    rm -rf "$WORK/w"
    sync
    local r
    r=$(time_run "$BIN/vorn-patch" --writable "$WORK/w" --version-url "$1")
    set -- $r
    [ "$3" -eq 0 ] && grep -qx ok "$WORK/last.out" ||
        fail "vorn-patch failed (exit $3): $(cat "$WORK/last.out") $(tail -3 "$WORK/last.err" | tr '\n' ' ')"
    check_files "$WORK/w/patch" vorn-patch
    echo "$1 $2" >"$WORK/result-patch"
}

# curl alone, or followed by one sync of the file system it wrote to (what the patch run does
# once at its end, so that a power cut cannot leave files that lost their data unnoticed).
run_curl() {  # plain|synced
    rm -rf "$WORK/c"
    mkdir -p "$WORK/c"
    sync
    local side=$1 cmd="curl --parallel --parallel-max 3 --silent --show-error --fail --create-dirs -K '$WORK/curl.conf'" r
    [ "$side" = synced ] && cmd="$cmd && sync -f ."
    r=$(cd "$WORK/c" && time_run sh -c "$cmd")
    set -- $r
    [ "$3" -eq 0 ] || fail "curl failed (exit $3): $(tail -3 "$WORK/last.err" | tr '\n' ' ')"
    check_files "$WORK/c" curl
    echo "$1 $2" >"$WORK/result-$side"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One round: the three runs in a shuffled order. Appends "patch-wall patch-cpu curl-wall
# curl-cpu synced-wall synced-cpu" to the pairs file.
round() {  # url pairs-file
    local order=(patch plain synced) i j t
    for ((i = 2; i > 0; i--)); do
        j=$((RANDOM % (i + 1)))
        t=${order[i]}; order[i]=${order[j]}; order[j]=$t
    done
    for side in "${order[@]}"; do
        if [ "$side" = patch ]; then run_patch "$1"; else run_curl "$side"; fi
    done
    echo "$(cat "$WORK/result-patch") $(cat "$WORK/result-plain") $(cat "$WORK/result-synced")" >>"$2"
}

RANDOM=$SEED
echo "patch_bench: seed $SEED (run order shuffled per round; --seed $SEED repeats it), $ROUNDS rounds per case after one warm-up"
label_of() {
    case "$1" in
        small) echo "small (2000 x 16K)" ;;
        large) echo "large (20 x 8M)" ;;
        latency-5) echo "latency 5 ms (300 x 16K)" ;;
        latency-20) echo "latency 20 ms (300 x 16K)" ;;
    esac
}
: >"$WORK/table"
for w in $WORKLOADS; do
    servers="devserver nginx"
    case "$w" in latency-*) servers=devserver ;; esac
    for server in $servers; do
        log "$w on $server"
        prepare "$w" "$server"
        url=$(version_url "$w" "$server")
        : >"$WORK/warm-up"
        round "$url" "$WORK/warm-up"
        : >"$WORK/pairs"
        for _ in $(seq 1 "$ROUNDS"); do round "$url" "$WORK/pairs"; done
        # pairs: patch wall, patch cpu, curl wall, curl cpu, curl+sync wall, curl+sync cpu
        col() { awk "{ print $1 }" "$WORK/pairs" | median; }
        printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\n' "$(label_of "$w")" "$server" \
            "$(col '$1')" "$(col '$3')" "$(col '$1 / $3')" "$(col '$2')" "$(col '$4')" "$(col '($4 > 0 ? $2 / $4 : 0)')" \
            "$(col '$5')" "$(col '$1 / $5')" >>"$WORK/table"
    done
done

echo
echo "vorn-patch against curl --parallel-max 3, medians of $ROUNDS rounds; x: the median of the rounds' ratios"
echo "patch/curl; every run's exit status and every file's size and CRC checked"
printf '%-26s %-9s %8s %8s %7s %9s %9s %7s\n' workload server "patch s" "curl s" "wall x" "patch cpu" "curl cpu" "cpu x"
while IFS='|' read -r label server pw cw wx pc cc cx sw swx; do
    printf '%-26s %-9s %8.3f %8.3f %7.3f %9.3f %9.3f %7.3f\n' "$label" "$server" "$pw" "$cw" "$wx" "$pc" "$cc" "$cx"
done <"$WORK/table"
echo "(goal: wall x <= 1.05, cpu x <= 1.2)"
echo
echo "against curl followed by one sync -f of the folder it wrote (the patch run syncs once at its end)"
printf '%-26s %-9s %8s %12s %7s\n' workload server "patch s" "curl+sync s" "wall x"
while IFS='|' read -r label server pw cw wx pc cc cx sw swx; do
    printf '%-26s %-9s %8.3f %12.3f %7.3f\n' "$label" "$server" "$pw" "$sw" "$swx"
done <"$WORK/table"

if [ "$SCAN" -eq 1 ]; then
    echo
    "$BIN/patch_scan_bench"
fi
