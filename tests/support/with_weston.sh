#!/bin/sh
# with_weston.sh COMMAND...: runs COMMAND on Qt's Wayland platform under a headless weston of its
# own (a runtime directory and a socket of its own), and stops weston after it. The output is
# 1280×1024 unless WESTON_WIDTH and WESTON_HEIGHT say otherwise.
set -eu
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=wayland-kurvex-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=$socket --idle-time=0 \
    --width="${WESTON_WIDTH:-1280}" --height="${WESTON_HEIGHT:-1024}" >"$runtime/weston.log" 2>&1 &
weston=$!
trap 'kill $weston 2>/dev/null || true; wait $weston 2>/dev/null || true; rm -rf "$runtime"' EXIT
tries=0
while [ ! -S "$runtime/$socket" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $weston 2>/dev/null; then
        echo "with_weston.sh: weston did not start:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done
status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@" || status=$?
exit $status
