#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated school on 127.0.0.1 and launches Kavel.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"

sim="$here/build/simulator/kavel-pronote-sim"
if [ -x "$sim" ]; then
  "$sim" --port 4300 &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Kavel inside a virtual X server (xvfb-run)."
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" "$here/build/host/kavel" "$@"
