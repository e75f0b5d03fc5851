#!/usr/bin/env bash
# Installs everything Kavel needs to build, run and test, on Debian 12. Idempotent:
# packages already present are skipped, `npm ci` only runs when the lockfile changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

apt_packages=(
  g++ cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libbrotli-dev brotli libsqlite3-dev
  nlohmann-json3-dev libcpp-httplib-dev libsecret-1-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth webkit2gtk-driver imagemagick xdotool gnome-keyring libsecret-tools dbus
  desktop-file-utils appstream libical-dev chromium
  speech-dispatcher libspeechd-dev speech-dispatcher-espeak-ng espeak-ng
  gstreamer1.0-plugins-bad
  nodejs npm
)
missing=()
for p in "${apt_packages[@]}"; do
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then command -v "$p" >/dev/null && continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cd "$here/frontend"
stamp=node_modules/.kavel-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "[setup] npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
