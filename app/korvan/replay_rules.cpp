#include "app/korvan/replay_rules.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/core/number_text.h"
#include "engine/input/keys.h"
#include "game/core/game_config.h"
#include "game/core/names.h"

namespace korvan {

namespace {

namespace rp = engine::replay;
namespace pref = names::pref;

Refusal refused(std::string reason, std::string line) {
  return {std::move(reason), "refused: " + std::move(line)};
}

// A power-up count as the store writes it: empty (never stored), or a plain
// decimal count (16, not 016, +16 or -1) of at most kMostPowerUps.
bool count_text_ok(const std::string& text) {
  if (text.empty()) return true;
  if (text.size() > 1 && text[0] == '0') return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const auto n = engine::parse_int32(text);
  return n && *n <= kMostPowerUps;
}

// The stored values the run started from: each known key of its own kind,
// within what the game writes there. A key the game does not know changes
// nothing it plays.
std::optional<std::string> stored_value_problem(const std::string& snapshot) {
  const auto j = nlohmann::json::parse(snapshot, nullptr, false);
  if (!j.is_object()) return "the stored values are damaged";
  for (const auto& [kind, values] : j.items()) {
    if (!values.is_object()) return "the stored values are damaged";
    for (const auto& [key, value] : values.items()) {
      const pref::Key* known = nullptr;
      for (const auto& k : pref::kAll)
        if (k.name == key) known = &k;
      if (!known) continue;
      const std::string_view want = known->kind == pref::Kind::Float ? "float"
                                    : known->kind == pref::Kind::Int ? "int"
                                                                     : "text";
      if (kind != want) return "the stored " + key + " is of the wrong kind";
      const std::string bad =
          "the stored " + key + " (" + value.dump() + ") is not a value the game stores";
      switch (known->kind) {
        case pref::Kind::Text:
          if (!value.is_string()) return bad;
          if ((key == pref::kSlomo || key == pref::kDoubleShoot) &&
              !count_text_ok(value.get<std::string>()))
            return bad;
          break;
        case pref::Kind::Float: {
          if (!value.is_number()) return bad;
          const double v = value.get<double>();
          if (key == pref::kDeadZone) {
            if (!dead_zone_ok(v)) return bad;
            break;
          }
          // Totals of play time and kills: they only ever grow from 0.
          if (!std::isfinite(v) || v < 0 || v > 3.4e38) return bad;
          break;
        }
        case pref::Kind::Int: {
          if (!value.is_number_integer()) return bad;
          const auto v = value.get<std::int64_t>();
          if (key == pref::kRated && v != 0 && v != 10) return bad;
          if ((key == pref::kShared || key == pref::kHoldToFire) && v != 0 && v != 1) return bad;
          if (v < 0 || v > INT32_MAX) return bad;
          break;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> refuse_replay(const rp::Replay& replay, const RunSetup& setup) {
  const rp::Header& h = replay.header;
  if (h.scene != names::scene::kGame)
    return refused("other-scene", "the replay is not of a run of the game scene");
  if (setup.dev) return refused("development-mode", "the run was played in development mode");
  if (setup.invulnerable) return refused("invulnerable", "the run was played invulnerable");
  if (auto problem = stored_value_problem(setup.prefs_json))
    return refused("stored-value", *problem);
  // The stick's dead zone and the controller's buttons, as the options set
  // them: a zone outside the slider's range (or no number at all) would turn
  // the turret at a touch or never.
  if (!dead_zone_ok(setup.dead_zone))
    return refused("impossible-setting", "the stick's dead zone " +
                                             std::to_string(setup.dead_zone) +
                                             " is not one the options offer");
  for (const auto& [action, buttons] : setup.pads)
    for (const std::string& b : buttons)
      if (!engine::pad_button_from_name(b))
        return refused("impossible-setting",
                       "\"" + b + "\" for " + action + " is not a controller button");
  // The menu before a run holds the scale at 0; play sets 1 or slow
  // motion's 0.4. A start above 1 is a development key's.
  if (!(h.clock.time_scale >= 0.0f && h.clock.time_scale <= 1.0f))
    return refused("impossible-start", "the run starts at a time scale the game never sets");

  std::uint64_t ticks = 0;
  for (const rp::Frame& f : replay.frames) ticks += f.delta_ticks;
  const double seconds = static_cast<double>(ticks) / rp::kTicksPerSecond;
  // No display shows frames faster than 1000 a second on average, whatever
  // the single frame's length in whole milliseconds.
  if (replay.frames.size() > ticks / (rp::kTicksPerSecond / 1000) + 1000)
    return refused("impossible-claim", "the replay holds " + std::to_string(replay.frames.size()) +
                                           " frames in " + std::to_string(seconds) +
                                           " s, more than a display shows");
  if (!replay.ending) {
    if (seconds > kMostIdleSeconds)
      return refused("impossible-claim", "the unfinished run is longer than a run can be");
    return std::nullopt;
  }
  const rp::Ending& e = *replay.ending;
  if (e.frames != replay.frames.size())
    return refused("impossible-claim", "the run claims " + std::to_string(e.frames) +
                                           " frames and the file holds " +
                                           std::to_string(replay.frames.size()));
  if (e.kills < 0) return refused("impossible-claim", "the run claims a negative kill count");
  const auto score = engine::parse_float(e.score);
  if (!score || !std::isfinite(*score) || *score < 0)
    return refused("impossible-claim", "the run's score \"" + e.score + "\" is not a score");
  // The score is level time, which never runs faster than real time for a
  // player; the real time beyond it is menus and slow motion.
  if (*score > seconds + 1.0)
    return refused("impossible-claim", "the run claims " + e.score + " s in " +
                                           std::to_string(seconds) + " s of frames");
  if (seconds > 2.5 * *score + kMostIdleSeconds)
    return refused("impossible-claim", "the run's " + std::to_string(seconds) +
                                           " s of frames are more than a " + e.score +
                                           " s run takes");
  return std::nullopt;
}

}  // namespace korvan
