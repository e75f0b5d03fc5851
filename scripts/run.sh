#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated school on 127.0.0.1 and launches Kavel.
#   scripts/run.sh          the desktop program
#   scripts/run.sh --web    the browser build: kavel-web on 127.0.0.1:4400 (KAVEL_WEB_PORT),
#                           prints the address to open in a browser; Ctrl+C stops it
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
web=0
if [ "${1:-}" = "--web" ]; then
  web=1
  shift
fi
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"

sim="$here/build/simulator/kavel-pronote-sim"
if [ -x "$sim" ]; then
  "$sim" --port 4300 &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
fi

if [ "$web" = 1 ]; then
  echo "École simulée : http://127.0.0.1:4300/pronote/ (bouton « Demo » de la page de connexion)"
  # Not exec'd, so that the simulated school is stopped with it.
  "$here/build/web/kavel-web" --port "${KAVEL_WEB_PORT:-4400}" "$@"
  exit
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Kavel inside a virtual X server (xvfb-run)."
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" "$here/build/host/kavel" "$@"
