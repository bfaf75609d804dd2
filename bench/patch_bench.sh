#!/usr/bin/env bash
# Patch-run benchmark: a full vorn-patch run (fresh writable directory each time) against
# `curl --parallel --parallel-max 3` fetching the same URLs (version query, list, every file) into
# a fresh folder, both against vorn-devserver and nginx on loopback (nginx through the tree's
# tools/deploy/nginx-content.conf), in the same run, round by round (patch, signed patch, curl,
# curl + sync, patch, ...). Prints median wall-time and CPU-time ratios patch/curl for small files
# (2,000 of 16 KiB) and large files (20 of 8 MiB), the wall ratio against curl followed by one
# file-system sync (the patch run syncs once at its end), and the ratios of the signed run
# (vorn-patch --content-key: the release checked, every byte hashed with SHA-256) to the unsigned
# one on the same signed pack; then the start-up scan bench.
#
#   bench/patch_bench.sh [--bin DIR] [--repeat N] [--work DIR] [--small-only|--large-only]
#
# --bin     the build's bin/ (default build/default/bin)
# --repeat  counted rounds per case after one warm-up round (default 5)
# --work    where content, server folders and downloads go (default a new folder in $TMPDIR or
#           /tmp); put it on tmpfs (/dev/shm) to leave the disk out of the figures
#
# Needs Debian's nginx and curl (scripts/setup-deps installs both).
set -euo pipefail

BIN=build/default/bin
REPEAT=5
WORK_PARENT=${TMPDIR:-/tmp}
CASES="small large"
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) BIN=$2; shift 2 ;;
        --repeat) REPEAT=$2; shift 2 ;;
        --work) WORK_PARENT=$2; shift 2 ;;
        --small-only) CASES=small; shift ;;
        --large-only) CASES=large; shift ;;
        -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "patch_bench: unknown argument $1" >&2; exit 2 ;;
    esac
done

NGINX=$(command -v nginx || true)
[ -z "$NGINX" ] && [ -x /usr/sbin/nginx ] && NGINX=/usr/sbin/nginx
if [ -z "$NGINX" ]; then
    echo "patch_bench: nginx not found. Install Debian's nginx: scripts/setup-deps (or apt-get install nginx)" >&2
    exit 2
fi
command -v curl >/dev/null || { echo "patch_bench: curl not found (apt-get install curl)" >&2; exit 2; }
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

# --- content -------------------------------------------------------------------------------
log "making content in $WORK"
mkdir -p "$WORK/src-small" "$WORK/src-large"
for d in $(seq -w 0 19); do
    mkdir -p "$WORK/src-small/d$d"
    head -c $((100 * 16384)) /dev/urandom | split -b 16384 -a 3 -d - "$WORK/src-small/d$d/f"
done
for i in $(seq -w 0 19); do head -c $((8 << 20)) /dev/urandom > "$WORK/src-large/big$i.bin"; done
# Signed packs: unsigned runs do not ask for the release beside each list, signed runs check it.
"$BIN/vorn-content" keygen "$WORK/keys" >/dev/null
CONTENT_KEY=$(cat "$WORK/keys/content.pub")
for c in small large; do
    "$BIN/vorn-content" pack "$WORK/src-$c" "$WORK/out-$c" --sign-key "$WORK/keys/content.key" >/dev/null
done

# --- servers -------------------------------------------------------------------------------
"$BIN/vorn-devserver" --root "$WORK/out-small" --port 0 --quiet >"$WORK/dev-small.url" 2>"$WORK/dev-small.log" &
PIDS+=($!)
"$BIN/vorn-devserver" --root "$WORK/out-large" --port 0 --quiet >"$WORK/dev-large.url" 2>"$WORK/dev-large.log" &
PIDS+=($!)

# nginx serves a copy of each pack (hard links) whose version answer names nginx's own files URL,
# through the deployment configuration, one port per case.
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
    log "a dev server printed no URL"
    exit 1
}
DEV_SMALL=$(wait_url "$WORK/dev-small.url")
DEV_LARGE=$(wait_url "$WORK/dev-large.url")

# version URL of a case on a server
version_url() {
    case "$2" in
        devserver) if [ "$1" = small ]; then echo "${DEV_SMALL}version.php"; else echo "${DEV_LARGE}version.php"; fi ;;
        nginx) if [ "$1" = small ]; then echo "http://127.0.0.1:$NGINX_PORT/version.php"; else
                   echo "http://127.0.0.1:$((NGINX_PORT + 1))/version.php"; fi ;;
    esac
}

# curl's config: the version query, the list and every listed file, each to its own output.
curl_config() {
    local c=$1 server=$2 url base list
    url=$(version_url "$c" "$server")
    local answer
    answer=$(curl -sf "$url?mkt=GOOG&ver=68932")
    base=$(printf '%s\n' "$answer" | sed -n 2p)
    list="crc_pvrf$(printf '%s\n' "$answer" | sed -n 3p)"
    {
        printf 'url = "%s?mkt=GOOG&ver=68932"\noutput = "version.txt"\n' "$url"
        printf 'url = "%s%s"\noutput = "%s"\n' "$base" "$list" "$list"
        gzip -dc "$WORK/out-$c/files/$list" | cut -d, -f1 | while read -r name; do
            printf 'url = "%s%s"\noutput = "%s"\n' "$base" "$name" "$name"
        done
    } >"$WORK/curl-$c-$server.conf"
}

# "wall cpu" seconds of one run of the command (its children included).
time_run() {
    local TIMEFORMAT='%R %U %S' out
    out=$({ time "$@" >"$WORK/last.out" 2>"$WORK/last.err"; } 2>&1) || true
    echo "$out" | awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }'
}

# vorn-patch into a fresh writable directory; with "signed", checking the signed release.
run_patch() {
    rm -rf "$WORK/w"
    sync
    local key=()
    [ "$2" = signed ] && key=(--content-key "$CONTENT_KEY")
    time_run "$BIN/vorn-patch" --writable "$WORK/w" --version-url "$1" "${key[@]}"
    grep -qx ok "$WORK/last.out" || { log "vorn-patch failed:"; cat "$WORK/last.out" "$WORK/last.err" >&2; exit 1; }
    if [ "$2" = signed ]; then
        grep -q "verified" "$WORK/last.err" || { log "the signed run checked no release"; exit 1; }
    fi
}

# curl alone, or followed by one sync of the file system it wrote to (what the patch run does
# once at its end, so that a power cut cannot leave files that lost their data unnoticed).
run_curl() {
    rm -rf "$WORK/c"
    mkdir -p "$WORK/c"
    sync
    local cmd="curl --parallel --parallel-max 3 --silent --show-error --fail --create-dirs -K '$1'"
    [ "$2" = synced ] && cmd="$cmd && sync -f ."
    (cd "$WORK/c" && time_run sh -c "$cmd")
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-22s %-9s %8s %8s %8s %9s %9s %7s %7s %7s %9s %10s %7s %7s\n' case server "patch s" "curl s" "+sync s" \
    "patch cpu" "curl cpu" "wall x" "wall xs" "cpu x" "signed s" "signed cpu" "sig w x" "sig c x"
for c in $CASES; do
    for server in devserver nginx; do
        curl_config "$c" "$server"
        url=$(version_url "$c" "$server")
        conf="$WORK/curl-$c-$server.conf"
        run_patch "$url" plain >/dev/null
        run_patch "$url" signed >/dev/null
        run_curl "$conf" plain >/dev/null
        : >"$WORK/pairs"
        for _ in $(seq 1 "$REPEAT"); do
            p=$(run_patch "$url" plain)
            g=$(run_patch "$url" signed)
            k=$(run_curl "$conf" plain)
            s=$(run_curl "$conf" synced)
            echo "$p $k $s $g" >>"$WORK/pairs"
        done
        # The last round fetched the same files, byte for byte (the signed run was the last patch run).
        diff -r -q -x version.txt -x VERSION "$WORK/c" "$WORK/w/patch" >/dev/null ||
            { log "vorn-patch and curl fetched different files"; exit 1; }
        label="$c ($( [ "$c" = small ] && echo '2000 x 16K' || echo '20 x 8M'))"
        # per round: patch wall, cpu; curl wall, cpu; curl+sync wall, cpu; signed patch wall, cpu
        col() { awk "{ print $1 }" "$WORK/pairs" | median; }
        printf '%-22s %-9s %8.3f %8.3f %8.3f %9.3f %9.3f %7.3f %7.3f %7.3f %9.3f %10.3f %7.3f %7.3f\n' "$label" \
            "$server" "$(col '$1')" "$(col '$3')" "$(col '$5')" "$(col '$2')" "$(col '$4')" \
            "$(col '$1 / $3')" "$(col '$1 / $5')" "$(col '($4 > 0 ? $2 / $4 : 0)')" \
            "$(col '$7')" "$(col '$8')" "$(col '$7 / $1')" "$(col '($2 > 0 ? $8 / $2 : 0)')"
    done
done
echo "(medians of $REPEAT rounds; wall x, cpu x: per-round ratios patch/curl, wall xs: patch/(curl + sync -f),"
echo " goal wall <= 1.05, cpu <= 1.2; sig w x, sig c x: signed patch/patch, goal <= 1.05)"

echo
"$BIN/patch_scan_bench"
