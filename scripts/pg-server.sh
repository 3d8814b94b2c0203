#!/usr/bin/env bash
# A throwaway PostgreSQL server on loopback, for the tests and for a player
# who wants to try the server backend.
#
#   scripts/pg-server.sh start        starts one; prints the export lines
#                                     (KORVAN_TEST_PG_URL, KORVAN_PG_DIR)
#   scripts/pg-server.sh stop [DIR]   stops it and removes its folder
#   scripts/pg-server.sh halt|resume [DIR]  stops it, keeping its folder; starts it again
#   scripts/pg-server.sh run CMD ...  starts one, runs CMD with the variables
#                                     set, and stops it however CMD ends
#
# The cluster lives in a temporary folder; started as root, the server runs
# as the postgres user (PostgreSQL refuses to run as root). The superuser
# is "korvan" with trust authentication on loopback only: never for data
# that matters.
set -euo pipefail

PG_BIN="${KORVAN_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}"
if [[ -z "$PG_BIN" || ! -x "$PG_BIN/initdb" ]]; then
  echo "pg-server.sh: no PostgreSQL server binaries (install the postgresql package)" >&2
  exit 1
fi

# As root, the helpers run as postgres from / (every path given them is
# absolute): from the caller's folder, which postgres may not enter, each
# would first complain that it cannot change directory there.
as_owner() {
  if [[ "$(id -u)" == 0 ]]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

start_in() {
  local dir="$1" port="$2"
  as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null
}

start() {
  local dir port
  dir="$(mktemp -d /tmp/korvan-pg.XXXXXX)"
  chmod 755 "$dir"
  [[ "$(id -u)" == 0 ]] && chown postgres "$dir"
  as_owner "$PG_BIN/initdb" -D "$dir/data" -U korvan -A trust --no-sync -E UTF8 \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  port="$(free_port)"
  echo "$port" >"$dir/port"
  start_in "$dir" "$port" || { cat "$dir/server.log" >&2; exit 1; }
  as_owner "$PG_BIN/createdb" -h 127.0.0.1 -p "$port" -U korvan korvan
  echo "export KORVAN_TEST_PG_URL=postgresql://korvan@127.0.0.1:$port/korvan"
  echo "export KORVAN_PG_DIR=$dir"
}

stop() {
  local dir="${1:-${KORVAN_PG_DIR:-}}"
  [[ -n "$dir" && -d "$dir/data" ]] || { echo "pg-server.sh: no server folder" >&2; exit 2; }
  as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  halt)  # stops the server but keeps its folder: "resume" starts it again
    dir="${2:-${KORVAN_PG_DIR:?}}"
    as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null ;;
  resume)
    dir="${2:-${KORVAN_PG_DIR:?}}"
    start_in "$dir" "$(cat "$dir/port")" ;;
  run)
    shift
    [[ $# -gt 0 ]] || { echo "usage: pg-server.sh run CMD ..." >&2; exit 2; }
    eval "$(start)"
    trap 'stop "$KORVAN_PG_DIR"' EXIT
    echo "pg-server.sh: a PostgreSQL server at $KORVAN_TEST_PG_URL" >&2
    "$@" ;;
  *)
    echo "usage: pg-server.sh start | stop [DIR] | halt [DIR] | resume [DIR] | run CMD ..." >&2
    exit 2 ;;
esac
