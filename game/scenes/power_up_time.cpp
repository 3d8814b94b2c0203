/*
 * Turns power-up timers kept elsewhere into text on two HUD labels. Wiring copies each label's
 * starting text as its caption; from then on every frame reads the time left from the score and
 * rewrites a label only when its tenth changes. The behaviour keeps no clock of its own, so
 * without a score the labels stay as they are.
 */
#include "game/scenes/power_up_time.h"

#include <cmath>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/arena/score.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/game_wiring.h"

namespace scenes {

namespace {

// Shows `left` seconds, rounded up to a tenth so the last one reads 0.1, or
// the caption once it is 0. Writes only when the shown text changes.
void show(engine::Text* label, float left, const std::string& caption, int& shown_tenths) {
  if (!label) return;
  // The small subtraction absorbs float error: 9.7 s may scale to 97.00001, which would otherwise
  // round up to 98 and read 9.8.
  const int tenths = left > 0.0f ? static_cast<int>(std::ceil(left * 10.0f - 1e-3f)) : 0;
  if (tenths == shown_tenths && !label->text.empty()) return;
  shown_tenths = tenths;
  if (tenths <= 0) {
    label->set_text(caption);
    return;
  }
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "%d.%d", tenths / 10, tenths % 10);
  label->set_text(std::string_view(buffer, static_cast<std::size_t>(n)));
}

}  // namespace

void PowerUpTime::update() {
  const Score* s = score.get();
  if (!s) return;
  show(slow.get(), s->slow_motion_left(), slow_caption, slow_tenths_);
  show(double_shoot.get(), s->double_shoot_left(), double_caption, double_tenths_);
}

void wire_power_up_time(engine::World& w, const GameParts& parts, const GameBehaviours& made) {
  auto& time = w.create("PowerUpTime").add<PowerUpTime>();
  time.score = made.score;
  time.slow = parts.hud.slow_icon;
  time.double_shoot = parts.hud.double_icon;
  // Must run before the first update, which may overwrite the label with a countdown.
  if (const engine::Text* t = parts.hud.slow_icon.get()) time.slow_caption = t->text;
  if (const engine::Text* t = parts.hud.double_icon.get()) time.double_caption = t->text;
}

}  // namespace scenes
