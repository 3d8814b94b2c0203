#pragma once

// The options panel's sound, screen and controller settings: master, music
// and effects volume and the stick's dead zone on sliders (steps of 5 %),
// stereo or mono, screen shake and the window's fullscreen. Each is stored
// like every other preference (names::pref) the moment it changes and
// applied at once; the volumes reach every audio source through the audio
// backend's mix, the dead zone the turning axis.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Engine;
class Text;
struct AudioMix;
}  // namespace engine
class Slider;

enum class Volume { Master, Music, Effects };

class OptionsScreen : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> master, music, effects;  // "MASTER 80%"
  engine::Ref<engine::Text> dead_zone;               // "DEAD ZONE 35%"
  engine::Ref<Slider> master_slider, music_slider, effects_slider, dead_zone_slider;
  engine::Ref<engine::Text> mono, shake, fullscreen;  // "SOUND: STEREO", ...

  // Binds the controls again after the dead zone changed (the scene's wiring).
  std::function<void()> rebind;

  static constexpr int kStep = 5;  // percent per key press, and what a drag snaps to

  void SetVolume(Volume which, int percent);
  void SetDeadZone(int percent);
  void ToggleMono();
  void ToggleShake();
  void ToggleFullscreen();

  void awake() override;
  void start() override;   // the sliders, wired after awake, show their values
  void update() override;  // the fullscreen caption follows F11 too

  static std::string volume_caption(Volume which, int percent);
  static std::string dead_zone_caption(int percent);

 private:
  void show();
  bool shown_fullscreen_ = false;
};

namespace options {

// A stored volume in percent (100 when never set).
int volume(engine::Engine& engine, Volume which);
// The stored settings as the audio backend's mix.
engine::AudioMix stored_mix(engine::Engine& engine);
// Gives the audio backend the stored mix: each scene does at its start.
void apply_stored(engine::Engine& engine);
// Screen shake on (the default) or off.
bool screen_shake(engine::Engine& engine);
// The stick's dead zone in force, in percent.
int dead_zone_percent(engine::Engine& engine);

}  // namespace options
