#!/usr/bin/env bash
# Runs every test program of the optimised build many times in a row, on
# Qt's offscreen platform and on a real X server (Xvfb), each run in its own
# process, so that faults which show only now and then (at exit, under load)
# are found. A program's loop stops at its first run that fails, aborts or
# hangs, and shows the end of its output.
#   scripts/soak.sh [runs [program...]]
# runs: 20 by default; programs: every test_* program by default, else the
# names given (test_platform ...). QL_SOAK_TIMEOUT: seconds a run may take.
source "$(dirname "$0")/common.sh"
runs="${1:-20}"
shift || true
per_run="${QL_SOAK_TIMEOUT:-600}"

build="$QL_ROOT/build/bench"
cmake -S "$QL_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQL_TESTS=ON >/dev/null
cmake --build "$build" -j "$QL_JOBS"

platforms=(offscreen)
if command -v xvfb-run >/dev/null; then
    platforms+=(xcb)
else
    echo "xvfb-run missing: offscreen only"
fi

# One program on one platform, $runs times; the log of a failed run is kept.
soak_one() {
    local program="$1" platform="$2" log i status
    log="$(mktemp)"
    for ((i = 1; i <= runs; ++i)); do
        status=0
        if [ "$platform" = xcb ]; then
            timeout -k 10 "$per_run" xvfb-run -a -s "-screen 0 1024x768x24" \
                env QT_QPA_PLATFORM=xcb "$program" >"$log" 2>&1 || status=$?
        else
            QT_QPA_PLATFORM=offscreen timeout -k 10 "$per_run" "$program" >"$log" 2>&1 || status=$?
        fi
        if [ $status -ne 0 ]; then
            [ $status -eq 124 ] && echo "$(basename "$program") ($platform): run $i hung" \
                || echo "$(basename "$program") ($platform): run $i failed with status $status"
            tail -40 "$log"
            rm -f "$log"
            return 1
        fi
    done
    rm -f "$log"
    echo "$(basename "$program") ($platform): $runs runs passed"
}

export QL_SOURCE_DIR="$QL_ROOT" QL_BIN_DIR="$build/bin"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
jobs=0 n=0
programs=()
if [ $# -gt 0 ]; then
    for name in "$@"; do programs+=("$build/bin/$name"); done
else
    programs=("$build"/bin/test_*)
fi
for program in "${programs[@]}"; do
    [ -x "$program" ] || { echo "no test program $program"; exit 1; }
    for platform in "${platforms[@]}"; do
        n=$((n + 1))
        (
            status=0
            soak_one "$program" "$platform" >"$scratch/$n.out" || status=$?
            echo $status >"$scratch/$n.rc"
            cat "$scratch/$n.out"
        ) &
        jobs=$((jobs + 1))
        if [ $jobs -ge "$QL_JOBS" ]; then
            wait -n || true
            jobs=$((jobs - 1))
        fi
    done
done
wait
failed=0
for rc in "$scratch"/*.rc; do
    [ "$(cat "$rc")" = 0 ] || failed=1
done
[ $failed -eq 0 ] && echo "soak: every program passed $runs runs on: ${platforms[*]}"
exit $failed
