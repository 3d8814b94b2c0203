#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Animator;
class AudioSource;
class Button;
class Image;
class Text;
}  // namespace engine

class PlayerSpawner;
class RipplePostProcessor;

// The game screen's survival timer and power-ups: writes the level time into
// the score label every physics step, spends slow motion and double shoot from
// their counter labels, and fades the music's pitch under the pause menu.
class Score : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> score;       // the running score label, in seconds
  engine::Ref<engine::Text> dbno;        // the double-shoot counter label
  engine::Ref<engine::Text> slomono;     // the slow-motion counter label
  engine::ObjectRef shootpoint;          // the second muzzle, shown during double shoot
  engine::ObjectRef sp1;                 // the second muzzle again, whose stream fans out
  engine::Ref<engine::Image> dbpressed;  // the colour a running power-up's face takes
  engine::Ref<engine::Image> dbp;        // the double-shoot control's face
  engine::Ref<engine::Image> slowp;      // the slow-motion control's face
  engine::Ref<engine::Button> bd;        // the double-shoot control
  engine::Ref<engine::Button> sm;        // the slow-motion control
  bool db = false;                       // double shoot is running
  bool p = false;                        // kept for the design; never set true
  engine::ObjectRef pausemenu;           // the pause menu's background
  engine::Ref<engine::AudioSource> a;    // the music, slowed with slow motion
  engine::Ref<PlayerSpawner> pp;         // the run controller
  engine::Ref<RipplePostProcessor> r;    // the camera's ripple
  engine::Ref<engine::Animator> anim;    // the double-shoot glow's animator

  // The slow-motion button.
  void slow();
  // The double-shoot button.
  void DoubleShoot();
  void hueshift();
  void pitchshift();
  void Resume();

  engine::Routine stopsm();
  engine::Routine stopDb();
  engine::Routine hue();

  // Real seconds left of the running slow motion and double shoot, from
  // their own timers; 0 when not running.
  float slow_motion_left() const;
  float double_shoot_left() const;

  void awake() override;
  void start() override;
  void update() override;
  void fixed_update() override;

 private:
  void report_opportunist();
  // The stored count under `key`; logged and empty when it is no number.
  std::optional<std::int32_t> stored_count(std::string_view key) const;
  // The count a label shows; logged and empty when it is no number.
  static std::optional<std::int32_t> label_count(const engine::Text& label, const char* what);
  static void write_count(engine::Text& label, std::int32_t count);
  void store_count(std::string_view key, const engine::Text& label);
  double survived_ = 0.0;  // game seconds the turret was alive in this run
  // Real time at which stopsm and stopDb come; slow_running_ until stopsm ran.
  double slow_until_ = 0.0;
  double double_until_ = 0.0;
  bool slow_running_ = false;
  void end_double_shoot();
};
