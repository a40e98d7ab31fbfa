#!/usr/bin/env bash
# Runs the Windows host's tests (ctest in BUILD) under Wine, with what they
# need from the Linux side: a private Wine prefix, a private cupsd with a raw
# queue, and a test installer package made by wixl and signed by minisign.
#   run_wine_tests.sh BUILD [ctest options...]
set -euo pipefail
build=$1; shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/sarivo-wine.XXXXXX)
chmod 755 "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No mono/gecko installers (nothing here uses .NET or HTML): prefix creation
# then needs no network and no window.
export WINEDLLOVERRIDES="mscoree=;mshtml=" DISPLAY=
wine=$(command -v wine)
cleanup() {
  exec 9>&- || true
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }

echo "wine tests: creating the Wine prefix"
# One wineserver for the whole run (each test is a Wine process), and the
# prefix's background services started here with no output. The wineserver
# stops those services whenever no program is left; a test that then starts
# them again hands them its output pipe, and ctest waits on that pipe to the
# time limit. So a program that reads a pipe held by this script (it ends
# with the script) keeps them running from here to the end.
mkdir -p "$WINEPREFIX"
wineserver -p 900 </dev/null >/dev/null 2>&1
timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
mkfifo "$work/hold"
"$wine" cmd <"$work/hold" >/dev/null 2>&1 &
exec 9>"$work/hold"
timeout 60 "$wine" cmd /c exit </dev/null >/dev/null 2>&1

echo "wine tests: the test installer package and its signatures"
update=$work/update
mkdir -p "$update"
printf 'Sarivo POS %s\n' "$(date +%s%N)" >"$update/payload.txt"
cat >"$update/sarivo-pos.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Sarivo POS Test" Manufacturer="Sarivo" Version="0.2.0" Language="1033"
           UpgradeCode="6f3f0c55-3a4c-4d8e-9a41-2f6a1b5d7c10">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="payload.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="SarivoPOSTest">
          <Component Id="Payload" Guid="2b1f7c7e-8f0e-4f4a-9d0c-7a2f3c1e5b90" Win64="yes">
            <File Id="payload" Source="payload.txt" Name="payload.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Payload"/></Feature>
  </Product>
</Wix>
WXS
(cd "$update" && timeout 120 wixl -a x64 -o sarivo-pos.msi sarivo-pos.wxs)
timeout 60 minisign -G -W -p "$update/ours.pub" -s "$update/ours.key" >/dev/null
timeout 60 minisign -G -W -p "$update/other.pub" -s "$update/other.key" >/dev/null
trusted=$'timestamp:1765000000\tfile:sarivo-pos.msi\tversion:0.2.0'
timeout 60 minisign -S -s "$update/ours.key" -m "$update/sarivo-pos.msi" -x "$update/sarivo-pos.msi.minisig" -t "$trusted" >/dev/null
timeout 60 minisign -S -s "$update/other.key" -m "$update/sarivo-pos.msi" -x "$update/sarivo-pos.msi.other-key.minisig" -t "$trusted" >/dev/null
base64 -w0 "$update/ours.pub" >"$update/ours.pub.b64"
export SARIVO_TEST_UPDATE_DIR=$(winpath "$update")
export SARIVO_TEST_INSTALLED='C:\Program Files\SarivoPOSTest\payload.txt'

# A free port for the raw queue's printer (the test listens there).
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export SARIVO_TEST_QUEUE=Kasir_Raw SARIVO_TEST_QUEUE_PORT=$port
export SARIVO_TEST_RUNNER=$(winpath "$(cd "$build" && pwd)/bin/sarivo-pos-cmd.exe")
user=$(whoami)
export SARIVO_DATA_DIR=$WINEPREFIX/drive_c/users/$user/AppData/Roaming/id.sarivo.pos.desktop

echo "wine tests: ctest"
"$here/../with_cupsd.sh" bash -c '
  lpadmin -p "$SARIVO_TEST_QUEUE" -v "socket://127.0.0.1:$SARIVO_TEST_QUEUE_PORT" -E -m raw 2>/dev/null
  cd "$0" && timeout 2400 ctest "$@"' "$build" "$@"
