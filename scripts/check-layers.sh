#!/usr/bin/env bash
# Checks the include rule between layers (docs/ARCHITECTURE.md, "Layers and
# includes"). Prints every offending `file:line: include` with the rule it
# breaks and exits non-zero if there is any.
#
#   engine/core     the base: includes only engine/core
#   engine/<folder> engine/core, the engine folders before it in ENGINE_ORDER
#                   and the context header engine/runtime/engine.h; never the
#                   rest of engine/runtime, services, game or app
#   engine/runtime  all of engine/; its engine.h only engine/core
#   services/       engine/core and engine/sqlite only
#   game/           engine/ and services/; folders other than game/scenes
#                   never include game/scenes
#   app/            everything
#   tests/support   engine/ only: what every test binary may use
#   tests/<layer>   that layer and below, tests/support and the tests of lower
#                   layers
#   bench/          engine/, services/, game/ and tests/support
#
# Project headers are included from the repository root ("engine/core/x.h").
set -euo pipefail
cd "$(dirname "$0")/.."

# The engine's folders from the bottom up: each may include the ones before it.
ENGINE_ORDER=(sqlite input physics render ui prefs scene audio platform replay)

ALLOW=()

declare -A ENGINE_RANK=()
for i in "${!ENGINE_ORDER[@]}"; do ENGINE_RANK[${ENGINE_ORDER[$i]}]=$i; done

# Sets `broken` to the rule that `file` breaks by including `target`, or to
# nothing when the include is allowed.
rule_broken() {
  broken=""
  local file="$1" target="$2"
  local top="${target%%/*}" from_folder to_folder from_rank to_rank
  case "$file" in
    engine/core/*)
      [[ "$target" == engine/core/* ]] || broken="engine/core includes only engine/core"
      ;;
    engine/runtime/engine.h)
      [[ "$target" == engine/core/* ]] ||
        broken="engine/runtime/engine.h includes only engine/core (every engine folder includes it)"
      ;;
    engine/runtime/*)
      [[ "$top" == engine ]] || broken="engine/runtime includes only engine/"
      ;;
    engine/*)
      from_folder="${file#engine/}"
      from_folder="${from_folder%%/*}"
      from_rank="${ENGINE_RANK[$from_folder]:--1}"
      to_folder="${target#engine/}"
      to_folder="${to_folder%%/*}"
      to_rank="${ENGINE_RANK[$to_folder]:--1}"
      if ((from_rank < 0)); then
        broken="engine/$from_folder is not in ENGINE_ORDER of scripts/check-layers.sh"
      elif [[ "$top" != engine ]]; then
        broken="engine/$from_folder includes only engine/"
      elif [[ "$to_folder" == core || "$to_folder" == "$from_folder" ]]; then
        :
      elif [[ "$target" == engine/runtime/engine.h ]]; then
        # The application context names its subsystems and includes only
        # engine/core, so a component may reach the engine through it.
        :
      elif [[ "$to_folder" == runtime ]]; then
        broken="engine/$from_folder includes only engine/runtime/engine.h of engine/runtime"
      elif ((to_rank < 0 || to_rank >= from_rank)); then
        broken="engine/$from_folder includes engine/core and the engine folders before it"
        broken+=" (${ENGINE_ORDER[*]})"
      fi
      ;;
    services/*)
      [[ "$target" == services/* || "$target" == engine/core/* || "$target" == engine/sqlite/* ]] ||
        broken="services/ includes only engine/core, engine/sqlite and services/"
      ;;
    game/scenes/*)
      [[ "$top" == engine || "$top" == services || "$top" == game ]] ||
        broken="game/ includes only engine/, services/ and game/"
      ;;
    game/*)
      if [[ "$target" == game/scenes/* ]]; then
        broken="game/ folders other than game/scenes never include game/scenes"
      elif [[ "$top" != engine && "$top" != services && "$top" != game ]]; then
        broken="game/ includes only engine/, services/ and game/"
      fi
      ;;
    app/*)
      [[ "$top" != tests && "$top" != bench ]] || broken="app/ never includes tests/ or bench/"
      ;;
    tests/support/*)
      [[ "$top" == engine || "$target" == tests/support/* ]] ||
        broken="tests/support includes only engine/ and tests/support"
      ;;
    tests/engine/*)
      [[ "$top" == engine || "$target" == tests/support/* || "$target" == tests/engine/* ]] ||
        broken="tests/engine includes only engine/, tests/support and tests/engine"
      ;;
    tests/services/*)
      [[ "$top" == engine || "$top" == services || "$target" == tests/support/* ||
        "$target" == tests/engine/* || "$target" == tests/services/* ]] ||
        broken="tests/services includes only engine/, services/, their tests and tests/support"
      ;;
    tests/game/*)
      [[ "$top" != app && "$target" != tests/app/* && "$top" != bench ]] ||
        broken="tests/game includes only engine/, services/, game/, their tests and tests/support"
      ;;
    tests/*)
      [[ "$top" != bench ]] || broken="tests/ never includes bench/"
      ;;
    bench/*)
      [[ "$top" == engine || "$top" == services || "$top" == game || "$top" == bench ||
        "$target" == tests/support/* ]] ||
        broken="bench/ includes only engine/, services/, game/ and tests/support"
      ;;
  esac
}

allowed_by_list() {
  local entry
  for entry in "${ALLOW[@]}"; do
    [[ "$entry" == "$1: $2" ]] && return 0
  done
  return 1
}

failures=0
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  text="${rest#*:}"
  [[ "$text" =~ include[[:space:]]*([\<\"])([^\">]*) ]] || continue
  quote="${BASH_REMATCH[1]}"
  target="${BASH_REMATCH[2]}"
  case "$target" in
    engine/* | services/* | game/* | app/* | tests/* | bench/*) ;;
    *)
      # Standard and third-party headers use <>; a quoted header is ours and
      # is written from the root, or the rule cannot tell where it points.
      if [[ "$quote" == '"' ]]; then
        echo "$file:$line: include \"$target\": project headers are included from the repository root"
        failures=$((failures + 1))
      fi
      continue
      ;;
  esac
  if [[ "$target" == *..* ]]; then
    echo "$file:$line: include \"$target\": no .. in an include"
    failures=$((failures + 1))
    continue
  fi
  rule_broken "$file" "$target"
  if [[ -n "$broken" ]] && ! allowed_by_list "$file" "$target"; then
    echo "$file:$line: include \"$target\": $broken"
    failures=$((failures + 1))
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' \
  --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
  engine services game app tests bench | sort -t: -k1,1 -k2,2n)

if ((failures > 0)); then
  echo "check-layers: $failures include(s) break the layer rule (docs/ARCHITECTURE.md)"
  exit 1
fi
echo "check-layers: every include follows the layer rule"
