#!/usr/bin/env bash
# Patch-run benchmark: a full vorn-patch run (fresh writable directory each time) against
# `curl --parallel --parallel-max 3` fetching the same URLs (version query, list, every file)
# into a fresh folder, in the same run, round by round. Each round runs vorn-patch, vorn-patch
# checking the signed release (--content-key: the release's signature, and every byte hashed
# with SHA-256), curl, and curl followed by one file-system sync (the patch run syncs once at its
# end), in an order shuffled per round; the seed is printed, --seed repeats it. Every pack is
# signed: the unsigned run does not ask for the release, the signed one checks it.
#
# Every run of both sides is checked: its exit status, and every listed file's size and CRC
# against the server's copy (cksum). A run that fails or fetches different bytes stops the
# benchmark with a non-zero exit.
#
# Workloads:
#   small        2,000 files of 16 KiB, on vorn-devserver and on nginx (tools/deploy/nginx-content.conf)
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
# Needs Debian's nginx and curl (scripts/setup-deps installs both) and cksum (coreutils).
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
        -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "patch_bench: unknown argument $1" >&2; exit 2 ;;
    esac
done
for w in $WORKLOADS; do
    case "$w" in small|large|latency-5|latency-20) ;; *) echo "patch_bench: unknown workload $w" >&2; exit 2 ;; esac
done

NGINX=$(command -v nginx || true)
[ -z "$NGINX" ] && [ -x /usr/sbin/nginx ] && NGINX=/usr/sbin/nginx
if [ -z "$NGINX" ]; then
    echo "patch_bench: nginx not found. Install Debian's nginx: scripts/setup-deps (or apt-get install nginx)" >&2
    exit 2
fi
for tool in curl cksum; do
    command -v $tool >/dev/null || { echo "patch_bench: $tool not found" >&2; exit 2; }
done
for tool in vorn-patch vorn-content vorn-devserver patch_scan_bench; do
    [ -x "$BIN/$tool" ] || { echo "patch_bench: $BIN/$tool missing: build first (cmake --build --preset default)" >&2; exit 2; }
done
BIN=$(cd "$BIN" && pwd)
TREE=$(cd "$(dirname "$0")/.." && pwd)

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
"$BIN/vorn-content" keygen "$WORK/keys" >/dev/null
CONTENT_KEY=$(cat "$WORK/keys/content.pub")
for c in small large latency; do
    "$BIN/vorn-content" pack "$WORK/src-$c" "$WORK/out-$c" --sign-key "$WORK/keys/content.key" >/dev/null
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

# nginx serves a copy of each pack (hard links) whose version answer names nginx's own files URL,
# through the tree's deployment configuration, one port per content set.
start_nginx() {
    local port conf="$WORK/nginx/nginx.conf"
    mkdir -p "$WORK/nginx/logs" "$WORK/nginx/tmp"
    for c in small large; do
        rm -rf "$WORK/ngx-$c"
        cp -al "$WORK/out-$c" "$WORK/ngx-$c"
        rm "$WORK/ngx-$c/version.txt"
    done
    for attempt in $(seq 1 20); do
        port=$((20000 + RANDOM % 30000))
        sed "s|{base}|http://127.0.0.1:$port/files/|" "$WORK/out-small/version.txt" >"$WORK/ngx-small/version.txt"
        sed "s|{base}|http://127.0.0.1:$((port + 1))/files/|" "$WORK/out-large/version.txt" >"$WORK/ngx-large/version.txt"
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
    server { listen 127.0.0.1:$port; root $WORK/ngx-small; include $TREE/tools/deploy/nginx-content.conf; }
    server { listen 127.0.0.1:$((port + 1)); root $WORK/ngx-large; include $TREE/tools/deploy/nginx-content.conf; }
}
EOF
        "$NGINX" -p "$WORK/nginx" -c "$conf" -e "$WORK/nginx/logs/error.log" -g 'daemon off;' \
            2>>"$WORK/nginx/logs/start.log" &
        local pid=$!
        for _ in $(seq 1 50); do
            if curl -sf "http://127.0.0.1:$port/version.php" >/dev/null 2>&1 &&
                curl -sf "http://127.0.0.1:$((port + 1))/version.php" >/dev/null 2>&1; then
                PIDS+=("$pid")
                NGINX_PORT=$port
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
        nginx) if [ "$1" = small ]; then echo "http://127.0.0.1:$NGINX_PORT/version.php"; else
                   echo "http://127.0.0.1:$((NGINX_PORT + 1))/version.php"; fi ;;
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

# Each run leaves "wall cpu" in $WORK/result-SIDE, or stops the benchmark. The signed side
# checks the release with the packs' public key.
run_patch() {  # url patch|signed
    rm -rf "$WORK/w"
    sync
    local side=$2 key=() r
    [ "$side" = signed ] && key=(--content-key "$CONTENT_KEY")
    r=$(time_run "$BIN/vorn-patch" --writable "$WORK/w" --version-url "$1" "${key[@]}")
    set -- $r
    [ "$3" -eq 0 ] && grep -qx ok "$WORK/last.out" ||
        fail "vorn-patch ($side) failed (exit $3): $(cat "$WORK/last.out") $(tail -3 "$WORK/last.err" | tr '\n' ' ')"
    if [ "$side" = signed ]; then
        grep -q "release .* verified" "$WORK/last.err" || fail "the signed run checked no release"
    fi
    check_files "$WORK/w/patch" "vorn-patch ($side)"
    echo "$1 $2" >"$WORK/result-$side"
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

# One round: the four runs in a shuffled order. Appends "patch-wall patch-cpu curl-wall
# curl-cpu synced-wall synced-cpu signed-wall signed-cpu" to the pairs file.
round() {  # url pairs-file
    local order=(patch signed plain synced) i j t
    for ((i = 3; i > 0; i--)); do
        j=$((RANDOM % (i + 1)))
        t=${order[i]}; order[i]=${order[j]}; order[j]=$t
    done
    for side in "${order[@]}"; do
        case "$side" in patch|signed) run_patch "$1" "$side" ;; *) run_curl "$side" ;; esac
    done
    echo "$(cat "$WORK/result-patch") $(cat "$WORK/result-plain") $(cat "$WORK/result-synced")" \
        "$(cat "$WORK/result-signed")" >>"$2"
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
        # pairs: patch wall, patch cpu, curl wall, curl cpu, curl+sync wall, curl+sync cpu, signed wall, signed cpu
        col() { awk "{ print $1 }" "$WORK/pairs" | median; }
        printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\n' "$(label_of "$w")" "$server" \
            "$(col '$1')" "$(col '$3')" "$(col '$1 / $3')" "$(col '$2')" "$(col '$4')" "$(col '($4 > 0 ? $2 / $4 : 0)')" \
            "$(col '$5')" "$(col '$1 / $5')" \
            "$(col '$7')" "$(col '$7 / $1')" "$(col '$8')" "$(col '($2 > 0 ? $8 / $2 : 0)')" >>"$WORK/table"
    done
done

echo
echo "vorn-patch against curl --parallel-max 3, medians of $ROUNDS rounds; x: the median of the rounds' ratios"
echo "patch/curl; every run's exit status and every file's size and CRC checked"
printf '%-26s %-9s %8s %8s %7s %9s %9s %7s\n' workload server "patch s" "curl s" "wall x" "patch cpu" "curl cpu" "cpu x"
while IFS='|' read -r label server pw cw wx pc cc cx sw swx gw gwx gc gcx; do
    printf '%-26s %-9s %8.3f %8.3f %7.3f %9.3f %9.3f %7.3f\n' "$label" "$server" "$pw" "$cw" "$wx" "$pc" "$cc" "$cx"
done <"$WORK/table"
echo "(goal: wall x <= 1.05, cpu x <= 1.2)"
echo
echo "against curl followed by one sync -f of the folder it wrote (the patch run syncs once at its end)"
printf '%-26s %-9s %8s %12s %7s\n' workload server "patch s" "curl+sync s" "wall x"
while IFS='|' read -r label server pw cw wx pc cc cx sw swx gw gwx gc gcx; do
    printf '%-26s %-9s %8.3f %12.3f %7.3f\n' "$label" "$server" "$pw" "$sw" "$swx"
done <"$WORK/table"
echo
echo "vorn-patch --content-key (the signed release checked, every byte hashed with SHA-256) against"
echo "vorn-patch without a key, on the same signed packs; x: the median of the rounds' ratios signed/unsigned"
printf '%-26s %-9s %8s %9s %7s %9s %10s %7s\n' workload server "patch s" "signed s" "wall x" "patch cpu" "signed cpu" \
    "cpu x"
while IFS='|' read -r label server pw cw wx pc cc cx sw swx gw gwx gc gcx; do
    printf '%-26s %-9s %8.3f %9.3f %7.3f %9.3f %10.3f %7.3f\n' "$label" "$server" "$pw" "$gw" "$gwx" "$pc" "$gc" "$gcx"
done <"$WORK/table"
echo "(goal: wall x <= 1.05, cpu x <= 1.05)"

if [ "$SCAN" -eq 1 ]; then
    echo
    "$BIN/patch_scan_bench"
fi
