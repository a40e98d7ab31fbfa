#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a fresh, unlocked
# gnome-keyring (login keyring as the default collection).
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work
exec dbus-run-session -- bash -c '
  printf keyring-test | gnome-keyring-daemon --daemonize --login >/dev/null
  eval "$(gnome-keyring-daemon --start --components=secrets)"
  exec "$@"' keyring "$@"
