/*
 * Moves, turns or folds decorations a little on each frame or physics step, and switches a
 * camera's clear mode by key. The behaviours share no state.
 */
#include "game/effects/ambient_motion.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"

void Rays::fixed_update() {
  transform().rotate(rot * 360.0f * engine().clock().fixed_step());
}

void Rota::awake() {
  // Every later scale is computed from this one, so a scale set elsewhere is overwritten at the
  // next update.
  base_scale_ = transform().local_scale();
}

void Rota::update() {
  const float dt = engine().clock().delta();
  angles_.x = std::fmod(angles_.x + vel.x * dt, 360.0f);
  angles_.y = std::fmod(angles_.y + vel.y * dt, 360.0f);
  angles_.z = std::fmod(angles_.z + vel.z * dt, 360.0f);
  transform().rotate(vel.z * dt);
  constexpr float kRadians = 3.14159265f / 180.0f;
  // At 60 degrees about y the width is half the base; past 90 it turns negative, which mirrors the
  // object.
  transform().set_local_scale({base_scale_.x * std::cos(angles_.y * kRadians),
                               base_scale_.y * std::cos(angles_.x * kRadians)});
}

void Blob1::update() {
  transform().rotate(rotspeed);
  transform().set_position(transform().position() + engine::Vec2{speed, 0.0f});
}

void CameraMoveTry::update() {
  // From the first second on this is 1, which puts the object on the origin every frame.
  const float t = std::clamp(static_cast<float>(engine().clock().time()), 0.0f, 1.0f);
  const engine::Vec2 p = transform().position();
  transform().set_position(p + (engine::Vec2{0.0f, 0.0f} - p) * t);
}

void ClearFlag::update() {
  const engine::Input& in = engine().input();
  if (!in.dev_keys()) return;
  auto* camera = object().get<engine::Camera2D>();
  if (!camera) return;
  if (in.released(engine::Key::Space))
    camera->clear = engine::Camera2D::Clear::SolidColor;
  else if (in.pressed(engine::Key::Space))
    camera->clear = engine::Camera2D::Clear::Skybox;
}
