#!/usr/bin/env bash
# Runs a command inside its own X server (a free display number each time, so tests can run in parallel).
set -u
dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dfile" 2>/dev/null &
xpid=$!
for _ in $(seq 200); do [ -s "$dfile" ] && break; sleep 0.05; done
if [ ! -s "$dfile" ]; then echo "Xvfb did not start" >&2; kill $xpid 2>/dev/null; exit 1; fi
export DISPLAY=":$(head -n1 "$dfile")"
"$@"; rc=$?
kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -f "$dfile"
exit $rc
