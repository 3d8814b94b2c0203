#!/usr/bin/env bash
# Headless screenshots of the screens whose layout is easy to get wrong: the
# offline banner during a run, a long name in the name field, the menu's save
# confirmation, the highscore table with a CJK, an emoji and a 200-character
# name, the achievements list (top and scrolled) and the revive menu's three
# states. Writes them to docs/screenshots/ui/WIDTHxHEIGHT/.
#   scripts/ui-screenshots.sh [WIDTH HEIGHT] [KORVAN_BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
W="${1:-540}"
H="${2:-960}"
KORVAN="$(realpath "${3:-build/test/korvan}")"
OUT="$PWD/docs/screenshots/ui/${W}x${H}"
mkdir -p "$OUT"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/table" "$WORK/revive"

long="Z$(printf 'abcdefghij%.0s' $(seq 1 20) | cut -c1-199)"
{
  echo "advance 5"
  echo "screenshot $OUT/offline_banner_run.png"
  echo "advance 15"
  for name in "山田太郎さん" "🚀🔥 Ace 😀" "$long"; do
    [ "$name" = "山田太郎さん" ] || printf 'tap Play\nadvance 24\n'
    printf 'tap Skip\ntap NameField\ntype %s\nadvance 0.1\n' "$name"
    [ "$name" = "$long" ] && echo "screenshot $OUT/name_field_long.png"
    printf 'tap Save\nadvance 0.5\n'
  done
  echo "screenshot $OUT/save_confirmation.png"
  printf 'tap Highscores\nadvance 0.3\n'
  echo "screenshot $OUT/highscores_cjk_emoji_long.png"
  printf 'tap Back\nadvance 7\ntap Achievements\nadvance 0.3\n'
  echo "screenshot $OUT/achievements.png"
  for _ in $(seq 1 10); do echo "key Down"; done
  echo "advance 0.2"
  echo "screenshot $OUT/achievements_scrolled.png"
} > "$WORK/table.txt"

cat > "$WORK/revive.txt" <<SCRIPT
advance 20
screenshot $OUT/revive_offer.png
key Return
advance 30
tap Revive
advance 0.2
screenshot $OUT/revive_no_revive_left.png
tap Skip
advance 0.2
screenshot $OUT/revive_name_entry.png
SCRIPT

common=(--headless --width "$W" --height "$H" --scene 2 --seed 1 --offline)
"$KORVAN" "${common[@]}" --data-dir "$WORK/table" --script "$WORK/table.txt" > "$WORK/table.log" 2>&1 ||
  { cat "$WORK/table.log" >&2; exit 1; }
"$KORVAN" "${common[@]}" --data-dir "$WORK/revive" --script "$WORK/revive.txt" > "$WORK/revive.log" 2>&1 ||
  { cat "$WORK/revive.log" >&2; exit 1; }
ls "$OUT"
