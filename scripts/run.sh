#!/usr/bin/env bash
# Builds Quillet (installing the Debian packages the build needs) and starts it.
source "$(dirname "$0")/common.sh"
ql_ensure_packages "$QL_ROOT/scripts/packages-build.txt"
build="$QL_ROOT/build/release"
cmake -S "$QL_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_TESTS=OFF -DQL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$QL_JOBS"
# The program needs global pointer positions and window placement: X11 (XWayland on Wayland desktops).
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
exec "$build/bin/quillet" "$@"
