#!/bin/sh
# Runs a test program inside a private D-Bus session with an unlocked gnome-keyring, as a
# desktop session would provide, with a throwaway HOME so the user's keyring is never touched.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/.local/share dbus-run-session -- sh -c '
  echo -n kavel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
