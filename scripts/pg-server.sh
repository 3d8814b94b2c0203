#!/usr/bin/env bash
# A throwaway PostgreSQL server on loopback, for the tests and for a player
# who wants to try the server backend.
#
#   scripts/pg-server.sh start        starts one; prints the export lines
#                                     (KORVAN_TEST_PG_URL, KORVAN_PG_DIR, and
#                                     KORVAN_TEST_PGBOUNCER_URL when pgbouncer
#                                     is installed)
#   scripts/pg-server.sh stop [DIR]   stops it and removes its folder
#   scripts/pg-server.sh halt|resume [DIR]  stops it, keeping its folder; starts it again
#   scripts/pg-server.sh run CMD ...  starts one, runs CMD with the variables
#                                     set, and stops it however CMD ends
#
# The cluster lives in a temporary folder; started as root, the server runs
# as the postgres user (PostgreSQL refuses to run as root). The superuser
# is "korvan" with trust authentication on loopback only: never for data
# that matters.
#
# Beside it, on a port of its own, Debian's pgbouncer in transaction pooling
# mode (KORVAN_TEST_PGBOUNCER_URL: the same database through the pooler),
# as an operator puts it in front of the server for many games. Every role
# the server knows logs in through it (looked up on the server as korvan);
# it keeps running while the server is halted, as a pooler does while its
# server restarts.
set -euo pipefail

PG_BIN="${KORVAN_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}"
if [[ -z "$PG_BIN" || ! -x "$PG_BIN/initdb" ]]; then
  echo "pg-server.sh: no PostgreSQL server binaries (install the postgresql package)" >&2
  exit 1
fi

as_owner() {
  if [[ "$(id -u)" == 0 ]]; then
    runuser -u postgres -- "$@"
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

start_pooler() {
  local dir="$1" port="$2" pooler_port="$3" bin
  bin="$(command -v pgbouncer || echo /usr/sbin/pgbouncer)"
  [[ -x "$bin" ]] || return 0
  # As many clients as the descriptors allow (raised to the hard limit),
  # leaving room for the pools.
  local fds clients
  ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
  fds="$(ulimit -n)"
  [[ "$fds" == unlimited ]] && fds=65536
  clients=$((fds > 2000 ? fds - 1000 : fds / 2))
  cat >"$dir/pgbouncer.ini" <<INI
[databases]
* = host=127.0.0.1 port=$port
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $pooler_port
unix_socket_dir = $dir
auth_type = trust
auth_file = $dir/userlist.txt
auth_user = korvan
auth_query = SELECT usename, passwd FROM pg_shadow WHERE usename = \$1
pool_mode = transaction
max_client_conn = $clients
default_pool_size = 20
max_db_connections = 40
ignore_startup_parameters = extra_float_digits,options
log_connections = 0
log_disconnections = 0
server_login_retry = 1
pidfile = $dir/pgbouncer.pid
logfile = $dir/pgbouncer.log
INI
  echo '"korvan" ""' >"$dir/userlist.txt"
  if [[ "$(id -u)" == 0 ]]; then chown postgres "$dir/pgbouncer.ini" "$dir/userlist.txt"; fi
  # runuser's session starts again from the soft limit: raise it there too.
  as_owner bash -c 'ulimit -n "$(ulimit -Hn)" 2>/dev/null; exec "$0" -d -q "$1"' \
    "$bin" "$dir/pgbouncer.ini" || { cat "$dir/pgbouncer.log" >&2; return 1; }
  echo "$pooler_port" >"$dir/pooler_port"
}

stop_pooler() {
  local dir="$1" pid
  [[ -f "$dir/pgbouncer.pid" ]] || return 0
  pid="$(cat "$dir/pgbouncer.pid")"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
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
  local pooler_port
  pooler_port="$(free_port)"
  start_pooler "$dir" "$port" "$pooler_port" || { stop "$dir"; exit 1; }
  echo "export KORVAN_TEST_PG_URL=postgresql://korvan@127.0.0.1:$port/korvan"
  if [[ -f "$dir/pooler_port" ]]; then
    echo "export KORVAN_TEST_PGBOUNCER_URL=postgresql://korvan@127.0.0.1:$pooler_port/korvan"
  fi
  echo "export KORVAN_PG_DIR=$dir"
}

stop() {
  local dir="${1:-${KORVAN_PG_DIR:-}}"
  [[ -n "$dir" && -d "$dir/data" ]] || { echo "pg-server.sh: no server folder" >&2; exit 2; }
  stop_pooler "$dir"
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
