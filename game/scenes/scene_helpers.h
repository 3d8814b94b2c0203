#pragma once

#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Animator;
class SpriteRenderer;
}  // namespace engine

// Small scene-side behaviours that turn animator booleans and other state
// into what the player sees. They belong to the scenes, not to the game's
// rules.
namespace scene_helpers {

// Shows its object's children while an animator boolean is true.
class ShowWhile : public engine::Behaviour {
 public:
  engine::Ref<engine::Animator> animator;
  std::string parameter;
  engine::ObjectRef target;
  void late_update() override;
};

// The camera's opening move: once "start" is set it eases the zoom from
// `from` to 1.
class CameraIntro : public engine::Behaviour {
 public:
  engine::Ref<engine::Animator> animator;
  float from = 1.35f;
  float seconds = 0.8f;
  void awake() override;
  void late_update() override;

 private:
  float t_ = 0.0f;
};

// Fades a sprite's alpha in and out from two animator booleans ("fadein",
// "fadeout"), in real time.
class GlowFader : public engine::Behaviour {
 public:
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::SpriteRenderer> sprite;
  void late_update() override;

 private:
  float alpha_ = 0.0f;
};

// Runs a function every frame (small scene glue).
class EveryFrame : public engine::Behaviour {
 public:
  std::function<void()> fn;
  void update() override {
    if (fn) fn();
  }
};

}  // namespace scene_helpers
