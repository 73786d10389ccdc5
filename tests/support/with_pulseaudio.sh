#!/bin/sh
# with_pulseaudio.sh COMMAND...: runs COMMAND with a PulseAudio server of its own (a runtime
# directory and a socket of its own) that plays into a null sink named "kurvex", whose monitor a
# test records; stops the server after it.
set -eu
runtime=$(mktemp -d)
chmod 700 "$runtime"
HOME=$runtime XDG_RUNTIME_DIR=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes --load="module-null-sink sink_name=kurvex" \
    --load="module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
    >"$runtime/pulseaudio.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$runtime"' EXIT
tries=0
until PULSE_SERVER=unix:$runtime/native pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $server 2>/dev/null; then
        echo "with_pulseaudio.sh: pulseaudio did not start:" >&2
        cat "$runtime/pulseaudio.log" >&2
        exit 1
    fi
    sleep 0.1
done
status=0
PULSE_SERVER=unix:$runtime/native "$@" || status=$?
exit $status
