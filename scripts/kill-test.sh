#!/usr/bin/env bash
# Kills the real game with SIGKILL at random moments and checks that nothing
# committed was lost or damaged. Each round starts `korvan --headless --script`
# on one data folder with a script that drives the real controls (a run that
# ends with a saved score, kills and a pause-exit to the menu, the menu's
# highscore screen), kills it at a random moment of the script, and then:
#   - every store (preferences.sqlite3, games.db, cloud_database.sqlite3)
#     passes PRAGMA integrity_check and none was moved aside as damaged;
#   - everything committed before the round is still there: every highscore
#     entry, every cloud score record and leaderboard entry; the total play
#     time, the kill count and every achievement's steps never go down.
# Prints kills done / corrupted / lost and fails when anything was.
#
#   scripts/kill-test.sh               a smoke run of 8 kills
#   scripts/kill-test.sh --runs 300    300 kills
#   scripts/kill-test.sh --binary build/play/korvan --seed 5 --keep
#
# The game is build/play/korvan when built, else build/test/korvan.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=8
BINARY=""
SEED="$RANDOM"
KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift 2 ;;
    --binary) BINARY="$2"; shift 2 ;;
    --seed) SEED="$2"; shift 2 ;;
    --keep) KEEP=1; shift ;;
    -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "kill-test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -z "$BINARY" ]; then
  for b in build/play/korvan build/test/korvan; do
    if [ -x "$b" ]; then BINARY="$b"; break; fi
  done
fi
if [ -z "$BINARY" ] || [ ! -x "$BINARY" ]; then
  echo "kill-test.sh: no game binary; build one (cmake --build --preset play) or pass --binary" >&2
  exit 2
fi

exec python3 - "$BINARY" "$RUNS" "$SEED" "$KEEP" <<'PY'
import collections, os, random, shutil, signal, sqlite3, subprocess, sys, tempfile, time

binary, runs, seed, keep = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
rng = random.Random(seed)
work = tempfile.mkdtemp(prefix="korvan-kill-")
data = os.path.join(work, "data")
env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
env.pop("KORVAN_DATABASE_URL", None)
STORES = ("preferences.sqlite3", "games.db", "cloud_database.sqlite3")

# Scripts by name: (scene, text). NAME is replaced by a name of its own each round.
SCRIPTS = {
    "run_and_save": (2, """advance 2.2
hold TurnRight
frames 6
release TurnRight
tap Fire
tap Fire
tap Fire
advance 18
tap Skip
tap NameField
type NAME
tap Save
advance 0.5
tap Highscores
advance 0.5
quit
"""),
    "pause_exit": (2, """advance 2.2
hold TurnRight
frames 6
release TurnRight
tap Fire
tap Fire
tap Fire
advance 1.5
tap SlowMotion
tap Fire
advance 1
tap Pause
advance 0.2
tap PauseExit
advance 1
quit
"""),
    "highscores": (1, """tap Highscores
advance 0.5
tap Back
advance 0.2
tap Leaderboard
advance 0.3
quit
"""),
}

def connect(path):
    # Read-write, as the next game would open it: a hot journal is rolled back
    # and a write-ahead log recovered first, exactly as the game will see it.
    return sqlite3.connect("file:%s?mode=rw" % path, uri=True, timeout=5)

def integrity(path):
    """None when intact (or absent), else what is wrong."""
    if not os.path.exists(path):
        return None
    try:
        db = connect(path)
        rows = db.execute("PRAGMA integrity_check").fetchall()
        db.close()
    except sqlite3.Error as e:
        return str(e)
    return None if rows == [("ok",)] else "; ".join(str(r[0]) for r in rows[:3])

def snapshot():
    """What the stores hold: highscore entries, totals, achievement steps, records."""
    s = {"entries": collections.Counter(), "totals": {}, "steps": {}, "unlocked": set(),
         "board": {}, "records": set()}
    p = os.path.join(data, "preferences.sqlite3")
    if os.path.exists(p):
        db = connect(p)
        db.text_factory = bytes
        for key, kind, value in db.execute("SELECT key, kind, value FROM prefs"):
            key = key.decode("utf-8", "replace") if isinstance(key, bytes) else key
            if key == "highscoreTable" and value:
                import json
                table = json.loads(value.decode("utf-8", "replace"))
                for e in table.get("highscoreEntryList", []):
                    s["entries"][(float(e.get("score", 0)), e.get("name", ""))] += 1
            elif key in ("savetime", "killenemy") and kind == 1:
                import struct
                s["totals"][key] = struct.unpack("<f", struct.pack("<I", value & 0xFFFFFFFF))[0]
        db.close()
    g = os.path.join(data, "games.db")
    if os.path.exists(g):
        db = connect(g)
        for id_, steps, unlocked in db.execute("SELECT id, steps, unlocked FROM achievements"):
            s["steps"][id_] = steps
            if unlocked:
                s["unlocked"].add(id_)
        for board, player, score in db.execute("SELECT leaderboard, player, score FROM scores"):
            s["board"][(board, player)] = score
        db.close()
    c = os.path.join(data, "cloud_database.sqlite3")
    if os.path.exists(c):
        db = connect(c)
        rows = {i: (parent, key, kind) for i, parent, key, kind in
                db.execute("SELECT id, parent, key, kind FROM nodes")}
        db.close()
        for i, (parent, key, kind) in rows.items():
            if kind is None:
                continue
            path, at, seen = [key], parent, set()
            while at in rows and at != 1 and at not in seen:
                seen.add(at)
                path.append(rows[at][1])
                at = rows[at][0]
            path.reverse()
            if path[0] != "messages":
                s["records"].add(tuple(path))
    return s

def lost_between(before, after):
    lost = []
    for entry, n in before["entries"].items():
        if after["entries"][entry] < n:
            lost.append("highscore entry %r" % (entry,))
    for key, value in before["totals"].items():
        if after["totals"].get(key, 0.0) < value:
            lost.append("%s went down: %s -> %s" % (key, value, after["totals"].get(key)))
    for id_, steps in before["steps"].items():
        if after["steps"].get(id_, 0) < steps:
            lost.append("achievement %s steps went down: %s -> %s" % (id_, steps, after["steps"].get(id_)))
    for id_ in before["unlocked"] - after["unlocked"]:
        lost.append("achievement %s no longer unlocked" % id_)
    for board, score in before["board"].items():
        if after["board"].get(board, -2**63) < score:
            lost.append("leaderboard entry %r" % (board,))
    for record in before["records"] - after["records"]:
        lost.append("cloud record %r" % (record,))
    return lost

def damaged_files():
    return sorted(f for f in os.listdir(data) if ".damaged-" in f) if os.path.isdir(data) else []

def start(name, round_no):
    scene, text = SCRIPTS[name]
    script = os.path.join(work, "%s.txt" % name)
    with open(script, "w") as f:
        f.write(text.replace("NAME", "K%d" % round_no))
    log = open(os.path.join(work, "game.log"), "ab")
    args = [binary, "--headless", "--no-draw", "--data-dir", data, "--scene", str(scene),
            "--seed", str(rng.randrange(1, 1 << 30)), "--script", script]
    return subprocess.Popen(args, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)

# How long each script takes when left alone; the first runs also fill the stores.
duration = {}
for name in SCRIPTS:
    t0 = time.monotonic()
    code = start(name, 0).wait()
    duration[name] = time.monotonic() - t0
    if code != 0:
        print("kill-test: %s exits %d without a kill; see %s/game.log" % (name, code, work))
        sys.exit(1)

kills = corrupted = lost = finished = 0
problems = []
for round_no in range(1, runs + 1):
    name = rng.choice(list(SCRIPTS))
    before = snapshot()
    game = start(name, round_no)
    time.sleep(rng.uniform(0.0, duration[name]))
    if game.poll() is None:
        game.send_signal(signal.SIGKILL)
        kills += 1
    else:
        finished += 1
    game.wait()
    bad = [f"{f}: {why}" for f in STORES if (why := integrity(os.path.join(data, f)))]
    bad += ["moved aside: " + f for f in damaged_files()]
    if bad:
        corrupted += 1
        problems.append("round %d (%s): corrupted: %s" % (round_no, name, ", ".join(bad)))
        for f in damaged_files():
            os.remove(os.path.join(data, f))
        continue
    missing = lost_between(before, snapshot())
    if missing:
        lost += 1
        problems.append("round %d (%s): lost: %s" % (round_no, name, ", ".join(missing[:5])))

final = snapshot()
for p in problems:
    print("kill-test:", p)
print("kill-test: %d kills done, %d corrupted, %d lost (%d rounds ended before the kill; seed %d)"
      % (kills, corrupted, lost, finished, seed))
print("kill-test: at the end %d highscore entries, %d cloud records, %d leaderboard entries, "
      "play time %.1f s, kills %.0f, achievement steps %d"
      % (sum(final["entries"].values()), len(final["records"]), len(final["board"]),
         final["totals"].get("savetime", 0.0), final["totals"].get("killenemy", 0.0),
         sum(final["steps"].values())))
if keep or problems:
    print("kill-test: the data folder and the game's log are in", work)
else:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if problems else 0)
PY
