#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (installing the Debian packages needed), smoke-runs the
# fuzzers and benchmarks, and runs every test again in the optimised build.
# Any sanitizer finding fails the run.
source "$(dirname "$0")/common.sh"
ql_ensure_packages "$QL_ROOT/scripts/packages-build.txt" "$QL_ROOT/scripts/packages-test.txt"

test_build="$QL_ROOT/build/test"
cmake -S "$QL_ROOT" -B "$test_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQL_SANITIZE=ON -DQL_BENCH=OFF >/dev/null
cmake --build "$test_build" -j "$QL_JOBS"

# Fuzzers: a short run of each from its seed corpus (clang's libFuzzer).
# A runaway allocation is a finding: memory is limited to 2 GB, and an input
# that takes more than 25 s is one too. An input found goes into
# fuzz/corpus/<target>/ as a regression case.
if command -v clang++ >/dev/null; then
    fuzz_build="$QL_ROOT/build/fuzz"
    CC=clang CXX=clang++ cmake -S "$QL_ROOT" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQL_FUZZ=ON -DQL_WITH_QT=OFF -DQL_TESTS=OFF -DQL_BENCH=OFF >/dev/null
    cmake --build "$fuzz_build" -j "$QL_JOBS"
    for fuzzer in "$fuzz_build"/bin/fuzz_*; do
        [ -x "$fuzzer" ] || continue
        name="$(basename "$fuzzer")"; name="${name#fuzz_}"
        scratch="$(mktemp -d)"
        echo "fuzzing $name for ${QL_FUZZ_SECONDS:-10} s"
        QT_QPA_PLATFORM=offscreen "$fuzzer" -max_total_time="${QL_FUZZ_SECONDS:-10}" -print_final_stats=0 \
            -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=25 -artifact_prefix="$scratch.found-" \
            "$scratch" "$QL_ROOT/fuzz/corpus/$name" >"$scratch.log" 2>&1 || {
            tail -50 "$scratch.log"
            echo "input found: $(ls "$scratch".found-* 2>/dev/null); add it to fuzz/corpus/$name/"
            exit 1
        }
        rm -rf "$scratch" "$scratch.log"
    done
fi

# The optimised build (benchmarks and the whole test suite, no sanitizers):
# timing, exit order and undefined behaviour that the optimiser exploits
# show there. The benchmarks run briefly, so that they stay working.
opt_build="$QL_ROOT/build/bench"
cmake -S "$QL_ROOT" -B "$opt_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQL_TESTS=ON >/dev/null
cmake --build "$opt_build" -j "$QL_JOBS"
for bench in "$opt_build"/bin/bench_*; do
    [ -x "$bench" ] || continue
    echo "benchmark smoke run: $(basename "$bench")"
    "$bench" --benchmark_min_time=0.01 >/dev/null
done

# Both suites run even when the first fails, so that one run shows every failure.
status=0
echo "tests of the sanitized build"
ctest --test-dir "$test_build" -j "$QL_JOBS" --output-on-failure || status=1
echo "tests of the optimised build"
ctest --test-dir "$opt_build" -j "$QL_JOBS" --output-on-failure || status=1
exit $status
