/*
 * Keeps two power-up counters in the preferences as text and mirrors them in labels. A pack reads
 * the stored count, puts the sum in the label and then saves the label, so the label carries the
 * new value between the two. Every frame the stored text is copied back to the labels, so a change
 * made only to a label does not last.
 */
#include "game/frontend/store.h"

#include <limits>
#include <string>

#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/platform/application.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/core/shown.h"

namespace {

// The stored count plus `amount`. A stored text that is not a whole number
// counts as 0 (with a line), and the sum stops at the largest count rather
// than wrapping round to a negative one.
std::int32_t added(const engine::Preferences& prefs, std::string_view key, std::int32_t amount) {
  const std::string text = prefs.get_string(key);
  std::int64_t value = 0;
  if (auto parsed = engine::parse_int32(text)) {
    value = *parsed;
  } else if (!text.empty()) {
    engine::log_error("The stored " + std::string(key) + " \"" + text +
                      "\" is not a whole number; counted as 0");
  }
  // Added in 64 bits, so the sum cannot overflow before the limits apply: 2147483645 plus 6 is cut
  // to 2147483647.
  value += amount;
  value = std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max());
  value = std::max<std::int64_t>(value, std::numeric_limits<std::int32_t>::min());
  return static_cast<std::int32_t>(value);
}

void set_label(const engine::Ref<engine::Text>& label, const std::string& text) {
  // Compares first because update comes here every frame; an unchanged label is left alone.
  if (label && label->text != text) label->set_text(text);
}

}  // namespace

void Store::grant(std::int32_t slomo, std::int32_t doubleshoot) {
  auto& prefs = engine().prefs();
  // A counter whose label is not set is skipped here and in SaveData, so its stored count stays as
  // it was.
  if (slomocount) slomocount->set_text(std::to_string(added(prefs, names::pref::kSlomo, slomo)));
  if (Doubleshootcount)
    Doubleshootcount->set_text(
        std::to_string(added(prefs, names::pref::kDoubleShoot, doubleshoot)));
  // Must follow the label changes; the next Getdata would otherwise put the old counts back.
  SaveData();
  hide(notification);
}

void Store::SlomoOnClick3() {
  grant(6, 0);
}
void Store::DoubleShootOnClick3() {
  grant(0, 6);
}
void Store::SlomoOnClick5() {
  grant(10, 0);
}
void Store::DoubleShootOnClick5() {
  grant(0, 10);
}
void Store::SlomoOnClick10() {
  grant(20, 0);
}
void Store::DoubleShootOnClick10() {
  grant(0, 20);
}
void Store::megapack5() {
  grant(10, 10);
}
void Store::megapack10() {
  grant(20, 20);
}

void Store::SaveData() {
  auto& prefs = engine().prefs();
  if (slomocount) prefs.set_string(names::pref::kSlomo, slomocount->text);
  if (Doubleshootcount) prefs.set_string(names::pref::kDoubleShoot, Doubleshootcount->text);
}

void Store::Getdata() {
  const auto& prefs = engine().prefs();
  set_label(slomocount, prefs.get_string(names::pref::kSlomo));
  set_label(Doubleshootcount, prefs.get_string(names::pref::kDoubleShoot));
}

void Store::awake() {
  Getdata();
}

void Store::start() {
  Getdata();
}

void Store::update() {
  Getdata();
  // A new player starts with one of each.
  auto& prefs = engine().prefs();
  // Only an empty text counts as new; a stored 0 stays 0.
  if (slomocount && slomocount->text.empty()) {
    slomocount->set_text("1");
    prefs.set_string(names::pref::kSlomo, slomocount->text);
  }
  if (Doubleshootcount && Doubleshootcount->text.empty()) {
    Doubleshootcount->set_text("1");
    prefs.set_string(names::pref::kDoubleShoot, Doubleshootcount->text);
  }
  // The labels keep their texts until the next update, which finds nothing stored and starts again
  // with one of each.
  if (engine().input().dev_pressed(engine::Key::R)) prefs.delete_all();
}

void Store::on_application_quit() {
  SaveData();
}

void Store::Notification() {
  show(notification);
  engine::Application* app = engine().application();
  // With a network the panel closes by itself after three seconds; without one it stays until
  // NotificationOff or a pack hides it.
  if (app && app->internet_reachable()) {
    start_routine(closenotification());
  } else if (ntext) {
    ntext->set_text(kNoConnection);
  }
}

void Store::NotificationOff() {
  hide(notification);
}

engine::Routine Store::closenotification() {
  co_await engine::wait_real_seconds(3.0f);
  hide(notification);
}
