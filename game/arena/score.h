#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"

class PlayerSpawner;
class RipplePostProcessor;

// The game screen's survival timer and power-ups: writes the level time into
// the score label every physics step, spends slow motion and double shoot from
// their counter labels, and fades the music's pitch under the pause menu.
class Score : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> score;
  engine::Ref<engine::Text> dbno;
  engine::Ref<engine::Text> slomono;
  engine::ObjectRef shootpoint;
  engine::ObjectRef sp1;
  engine::Ref<engine::Image> dbpressed;
  engine::Ref<engine::Image> dbp;
  engine::Ref<engine::Image> slowp;
  engine::Ref<engine::Button> bd;
  engine::Ref<engine::Button> sm;
  bool db = false;
  bool p = false;
  engine::ObjectRef pausemenu;
  engine::Ref<engine::AudioSource> a;
  engine::Ref<PlayerSpawner> pp;
  engine::Ref<RipplePostProcessor> r;
  engine::Ref<engine::Animator> anim;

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

  void awake() override;
  void start() override;
  void update() override;
  void fixed_update() override;

 private:
  void report_opportunist();
  // The stored count under `key`; logged and empty when it is no number.
  std::optional<std::int32_t> stored_count(const char* key) const;
  // The count a label shows; logged and empty when it is no number.
  static std::optional<std::int32_t> label_count(const engine::Text& label, const char* what);
  static void write_count(engine::Text& label, std::int32_t count);
  void store_count(std::string_view key, const engine::Text& label);
  double survived_ = 0.0;  // game seconds the turret was alive in this run
  void end_double_shoot();
};
