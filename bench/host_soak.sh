#!/usr/bin/env bash
# Soak benchmark: vorn-host runs the demo (patched from the dev server by a first short run,
# then driven by demo/input.txt, as `make demo` does) for 20,000 frames as fast as it can draw
# them (--dt frames, not paced by the clock), and reports its resident memory after frames
# 1,000 and 20,000. Goal: it grows by less than 5 MB. The run must do the demo's work: exit status 0, the
# patch run "ok", the input script's last button press seen, and both memory lines printed;
# the benchmark fails otherwise.
#
#   bench/host_soak.sh [--bin DIR] [--frames N] [--first N]
#
# --bin     the build's bin/ (default build/default/bin)
# --frames  frames to run (default 20000)
# --first   the frame of the first memory report (default 1000)
set -euo pipefail

BIN=build/default/bin
FRAMES=20000
FIRST=1000
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) BIN=$2; shift 2 ;;
        --frames) FRAMES=$2; shift 2 ;;
        --first) FIRST=$2; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "host_soak: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ "$FIRST" -lt "$FRAMES" ] || { echo "host_soak: --first must come before --frames" >&2; exit 2; }
[ -x "$BIN/vorn-host" ] || { echo "host_soak: $BIN/vorn-host missing: build first (make build)" >&2; exit 2; }
BIN=$(cd "$BIN" && pwd)
BUILD=$(dirname "$BIN")
ROOT=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "host_soak: FAILED: $*" >&2; exit 1; }

. "$ROOT/scripts/demo-server"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorn-host-soak.XXXXXX")
demo_server_start "$BUILD" "$WORK" "$WORK/server.log" || exit 1
trap 'demo_server_stop; rm -rf "$WORK"' EXIT

host() {
    "$BIN/vorn-host" --package "$BUILD/share/demo-package" --writable "$WORK" --version-url "${DEMO_URL}version.php" \
        --content-key "$DEMO_CONTENT_KEY" --java-option "-Dvorn.clientdata.file=$DEMO_CLIENT_DATA" "$@"
}

# The input script's frames assume the patch is over by frame ~50, but unpaced frames outrun
# the patch run, which takes real time (0.1 to 0.4 s, a few hundred frames of the patch scene
# here). A first short run patches the writable folder; the measured run's patch then finds its
# content up to date and is over within its first frames, however busy the machine.
status=0
host --frames 600 >"$WORK/patch-out.txt" 2>"$WORK/patch-err.txt" || status=$?
[ "$status" -eq 0 ] || fail "the patching run exited with $status: $(tail -3 "$WORK/patch-err.txt" | tr '\n' ' ')"
grep -q '^patch finished: ok' "$WORK/patch-out.txt" ||
    fail "the patching run's patch did not finish ok in 600 frames: $(head -3 "$WORK/patch-out.txt" | tr '\n' ' ')"

echo "host_soak: vorn-host, the demo for $FRAMES frames (--dt 1/30, not realtime), resident memory after frames $FIRST and $FRAMES"
start=$SECONDS
host --frames "$FRAMES" --input "$ROOT/demo/input.txt" --memory-at "$FIRST" --memory-at "$FRAMES" \
    >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
took=$((SECONDS - start))

[ "$status" -eq 0 ] || fail "vorn-host exited with $status: $(tail -3 "$WORK/err.txt" | tr '\n' ' ')"
grep -q '^patch finished: ok' "$WORK/out.txt" || fail "the patch run did not finish ok: $(head -3 "$WORK/out.txt" | tr '\n' ' ')"
grep -q '^button 1 clicked: the turning box is now purple' "$WORK/out.txt" ||
    fail "the input script's last button press was not seen"
resident() { sed -n "s/^vorn-host: frame $1: resident \([0-9]*\) kB.*/\1/p" "$WORK/err.txt"; }
first=$(resident "$FIRST")
last=$(resident "$FRAMES")
[ -n "$first" ] && [ -n "$last" ] || fail "vorn-host printed no memory report for frame $FIRST or $FRAMES"

grep "^vorn-host: frame .*: resident" "$WORK/err.txt" | sed 's/^vorn-host: /  /'
growth=$((last - first))
awk -v g="$growth" -v t="$took" -v f="$FRAMES" -v a="$FIRST" 'BEGIN {
    printf "growth from frame %d to %d: %.1f MB (%.2f kB a frame) in %d s; goal: under 5 MB: %s\n",
        a, f, g / 1024, g / (f - a), t, (g < 5 * 1024 ? "met" : "MISSED")
}'
