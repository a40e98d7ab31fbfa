#!/usr/bin/env bash
# Black-box checks of the headless runner: outputs and exit codes.
#   cmd_runner_test.sh [LAUNCHER...] RUNNER
# A launcher (wine) runs a Windows runner; SARIVO_DATA_DIR then names where
# its per-user folder is expected (under %APPDATA% in the Wine prefix).
set -u
cmd=("$@")
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
data_dir=${SARIVO_DATA_DIR:-$XDG_CONFIG_HOME/id.sarivo.pos.desktop}
rm -f "$data_dir/t.db"
fail=0
expect() { # name, expected exit, expected stdout, expected stderr pattern, command...
  local name=$1 code=$2 out=$3 err=$4; shift 4
  local got_out got_err got_code
  got_out=$("$@" 2>/tmp/cmd_err.$$); got_code=$?; got_err=$(cat /tmp/cmd_err.$$); rm -f /tmp/cmd_err.$$
  if [[ $got_code != "$code" || $got_out != "$out" || ! $got_err =~ $err ]]; then
    echo "FAIL $name: exit $got_code stdout [$got_out] stderr [$got_err]"; fail=1
  else
    echo "ok   $name"
  fi
}
expect "version" 0 '"0.1.20"' '^$' "${cmd[@]}" app_version
expect "load" 0 '"sqlite:t.db"' '^$' "${cmd[@]}" sql_load '{"db":"sqlite:t.db"}'
expect "execute" 0 '{"lastInsertId":0,"rowsAffected":0}' '^$' "${cmd[@]}" sql_execute '{"db":"sqlite:t.db","query":"CREATE TABLE a(x)","values":[]}'
expect "file under config" 0 '[{"x":5}]' '^$' "${cmd[@]}" sql_select '{"db":"sqlite:t.db","query":"INSERT INTO a VALUES ($1) RETURNING x","values":[5]}'
[[ -f $data_dir/t.db ]] || { echo "FAIL database not in the per-user folder"; fail=1; }
expect "close is null" 0 'null' '^$' "${cmd[@]}" sql_close '{"db":"sqlite:t.db"}'
expect "command failure" 1 '' 'syntax error' "${cmd[@]}" sql_select '{"db":"sqlite:t.db","query":"NOPE","values":[]}'
expect "unknown command" 2 '' 'nope' "${cmd[@]}" nope
expect "wrong type" 2 '' 'db' "${cmd[@]}" sql_load '{"db":5}'
expect "bad JSON" 2 '' 'JSON' "${cmd[@]}" sql_load '{'
args=$XDG_CONFIG_HOME/args.json  # more than one command-line argument may carry
printf '{"db":"sqlite:t.db","query":"SELECT length($1) AS n","values":["%s"]}' "$(head -c 300000 /dev/zero | tr '\0' a)" >"$args"
expect "arguments from stdin" 0 '[{"n":300000}]' '^$' bash -c 'f=$1; shift; "$@" sql_select - <"$f"' runner "$args" "${cmd[@]}"
expect "stdin over the limit" 2 '' 'larger than 64 MiB' bash -c 'head -c 67108865 /dev/zero | "$@" sql_load -' runner "${cmd[@]}"
expect "window command" 2 '' 'window' "${cmd[@]}" window_is_maximized
exit $fail
