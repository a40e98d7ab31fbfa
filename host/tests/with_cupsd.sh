#!/usr/bin/env bash
# Runs a command against a private cupsd (own config, spool and socket),
# exporting CUPS_SERVER for it. Needs root (cupsd then runs filters as lp).
set -eu
work=$(mktemp -d)
chmod 755 "$work"
mkdir -p "$work"/{etc,run,spool,cache,state,log}
chown lp:lp "$work"/{spool,cache,state,log}
chmod 710 "$work/spool"
cat > "$work/cupsd.conf" <<CONF
Listen $work/run/cups.sock
LogLevel warn
DefaultAuthType None
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$work/cups-files.conf" <<CONF
User lp
Group lp
SystemGroup root
ServerRoot $work/etc
CacheDir $work/cache
StateDir $work/state
RequestRoot $work/spool
TempDir $work/spool
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
FileDevice No
CONF
cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" &
cupsd=$!
cleanup() { kill "$cupsd" 2>/dev/null; wait "$cupsd" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export CUPS_SERVER=$work/run/cups.sock
for _ in $(seq 100); do
  [[ -S $CUPS_SERVER ]] && lpstat -r 2>/dev/null | grep -q "is running" && break
  sleep 0.1
done
lpstat -r 2>/dev/null | grep -q "is running" || { echo "cupsd did not start"; cat "$work/log/error_log" 2>/dev/null; exit 1; }
"$@"
