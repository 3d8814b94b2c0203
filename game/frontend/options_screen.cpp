/*
 * Settings live in the preferences and, for the dead zone, in GameConfig; the panel keeps no copy
 * except the fullscreen state it last showed. Each change handler stores the value, passes it on
 * to whatever uses it, then calls show(), which reads everything back into the captions and
 * sliders. The functions in the options namespace do that reading and need only an engine, so they
 * work without a panel.
 */
#include "game/frontend/options_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/ui/slider.h"

namespace pref = names::pref;

namespace {

std::string_view key_of(Volume which) {
  switch (which) {
    case Volume::Music:
      return pref::kMusicVolume;
    case Volume::Effects:
      return pref::kEffectsVolume;
    // Master leaves the switch for the final return, so a value outside the enum also gets the
    // master key.
    case Volume::Master:
      break;
  }
  return pref::kMasterVolume;
}

void set(const engine::Ref<engine::Text>& label, std::string_view text) {
  // An unset label is skipped, and an unchanged text is not set again.
  if (engine::Text* t = label.get(); t && t->text != text) t->set_text(text);
}

}  // namespace

namespace options {

int volume(engine::Engine& engine, Volume which) {
  const engine::Preferences& p = engine.prefs();
  const std::string_view key = key_of(which);
  // has_key tells a volume never set (100) from one stored as 0. The clamp covers out-of-range
  // stored numbers: 130 reads as 100.
  return p.has_key(key) ? std::clamp(p.get_int(key), 0, 100) : 100;
}

engine::AudioMix stored_mix(engine::Engine& engine) {
  engine::AudioMix mix;
  mix.master = static_cast<float>(volume(engine, Volume::Master)) / 100.0f;
  mix.music = static_cast<float>(volume(engine, Volume::Music)) / 100.0f;
  mix.effects = static_cast<float>(volume(engine, Volume::Effects)) / 100.0f;
  mix.mono = engine.prefs().get_int(pref::kMono) != 0;
  return mix;
}

void apply_stored(engine::Engine& engine) {
  if (engine::AudioBackend* audio = engine.audio()) audio->set_mix(stored_mix(engine));
}

bool screen_shake(engine::Engine& engine) {
  const engine::Preferences& p = engine.prefs();
  // Only a stored 0 turns shake off; a missing key counts as on.
  return !p.has_key(pref::kScreenShake) || p.get_int(pref::kScreenShake) != 0;
}

int dead_zone_percent(engine::Engine& engine) {
  const auto* config = engine.service<GameConfig>();
  const float d = config ? config->dead_zone : kDefaultDeadZone;
  // Rounded, not cut off: a product just under a whole number, such as 34.99999, still gives 35.
  return static_cast<int>(std::lround(d * 100.0f));
}

}  // namespace options

std::string OptionsScreen::volume_caption(Volume which, int percent) {
  const char* name = which == Volume::Master  ? "MASTER"
                     : which == Volume::Music ? "MUSIC"
                                              : "EFFECTS";
  return std::string(name) + " " + std::to_string(percent) + "%";
}

std::string OptionsScreen::dead_zone_caption(int percent) {
  return "DEAD ZONE " + std::to_string(percent) + "%";
}

void OptionsScreen::awake() {
  show();
}

void OptionsScreen::start() {
  show();
}

void OptionsScreen::update() {
  const auto* mode = engine().service<FullscreenSwitch>();
  // With no switch service, or one whose query is empty, the window counts as not fullscreen.
  const bool now = mode && mode->fullscreen && mode->fullscreen();
  if (now != shown_fullscreen_) show();
}

void OptionsScreen::SetVolume(Volume which, int percent) {
  // Store before applying: apply_stored builds the mix from the preferences, so the other order
  // would send the old volume.
  engine().prefs().set_int(key_of(which), std::clamp(percent, 0, 100));
  options::apply_stored(engine());
  show();
}

void OptionsScreen::SetDeadZone(int percent) {
  const float d = static_cast<float>(percent) / 100.0f;
  auto* config = engine().service<GameConfig>();
  // A refused value is neither stored nor applied; show() puts the slider back to the dead zone in
  // force.
  if (!config || !dead_zone_ok(d)) return show();
  engine().prefs().set_float(pref::kDeadZone, d);
  // Set before rebind and show(), since show() takes the percentage from the config, not from the
  // preference.
  config->dead_zone = d;
  if (rebind) rebind();
  show();
}

void OptionsScreen::ToggleMono() {
  engine().prefs().set_int(pref::kMono, engine().prefs().get_int(pref::kMono) != 0 ? 0 : 1);
  options::apply_stored(engine());
  show();
}

void OptionsScreen::ToggleShake() {
  // Toggles what screen_shake reports, so the first press with no stored key writes 0.
  engine().prefs().set_int(pref::kScreenShake, options::screen_shake(engine()) ? 0 : 1);
  show();
}

void OptionsScreen::ToggleFullscreen() {
  if (const auto* mode = engine().service<FullscreenSwitch>(); mode && mode->toggle) mode->toggle();
  show();
}

void OptionsScreen::show() {
  const auto volume_row = [this](Volume which, const engine::Ref<engine::Text>& label,
                                 const engine::Ref<Slider>& slider) {
    const int v = options::volume(engine(), which);
    set(label, volume_caption(which, v));
    if (Slider* s = slider.get()) s->show(v);
  };
  volume_row(Volume::Master, master, master_slider);
  volume_row(Volume::Music, music, music_slider);
  volume_row(Volume::Effects, effects, effects_slider);
  const int d = options::dead_zone_percent(engine());
  set(dead_zone, dead_zone_caption(d));
  if (Slider* s = dead_zone_slider.get()) s->show(d);
  set(mono, engine().prefs().get_int(pref::kMono) != 0 ? "SOUND: MONO" : "SOUND: STEREO");
  set(shake, options::screen_shake(engine()) ? "SCREEN SHAKE: ON" : "SCREEN SHAKE: OFF");
  const auto* mode = engine().service<FullscreenSwitch>();
  // Remembered for update(), which calls show() again only when the window's state differs from
  // this.
  shown_fullscreen_ = mode && mode->fullscreen && mode->fullscreen();
  set(fullscreen, shown_fullscreen_ ? "FULLSCREEN: ON" : "FULLSCREEN: OFF");
}
