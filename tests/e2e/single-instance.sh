#!/usr/bin/env bash
# Run inside dbus-run-session and a display: a second start hands over to the
# first and ends; one process remains.
set -u
app=$1
name=id.sarivo.pos.desktop
"$app" & first=$!
owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true
}
for _ in $(seq 200); do owned && break; sleep 0.1; done
owned || { echo "first instance never took $name"; kill $first; exit 1; }

timeout 30 "$app" sarivopos://buka; second=$?
status=0
[[ $second == 0 ]] || { echo "second start exited $second"; status=1; }
kill -0 $first 2>/dev/null || { echo "first instance ended"; status=1; }
count=$(pgrep -P $$ -x sarivo-pos | wc -l)
[[ $count == 1 ]] || { echo "expected one process, found $count"; status=1; }
kill $first; wait $first 2>/dev/null
exit $status
