#pragma once

// Small behaviours that keep decorations moving or steer a camera.
#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Camera2D;
}

// Degrees about the x, y and z axes.
struct Turn3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Turns its object about z every physics step: `rot` turns per second.
class Rays : public engine::Behaviour {
 public:
  float rot = 100.0f;
  void fixed_update() override;
};

// Turns its object by `vel` degrees per second of game time about x, y and z.
// The arena is flat, so a turn about x or y shows as the object's height or
// width folding (the cosine of the angle), as a card seen edge-on.
class Rota : public engine::Behaviour {
 public:
  Turn3 vel{6.0f, 12.0f, 0.0f};
  void awake() override;
  void update() override;

  Turn3 angles() const { return angles_; }  // degrees turned so far about x, y, z

 private:
  Turn3 angles_{};
  engine::Vec2 base_scale_{1.0f, 1.0f};
};

// A menu blob: every frame turns by `rotspeed` degrees and moves `speed`
// along world x. It never stops; whoever owns the scene removes it.
class Blob1 : public engine::Behaviour {
 public:
  float speed = 0.05f;
  float rotspeed = 10.0f;
  void update() override;
};

// Every frame moves its object towards (0, 0, -5) by the game time since the
// application started, clamped to 0..1. The view looks along z, so on the
// flat arena that is the point (0, 0).
class CameraMoveTry : public engine::Behaviour {
 public:
  engine::Ref<engine::Camera2D> cam;  // read by no operation
  void update() override;
};

// Space released: the camera on this object clears to its solid colour;
// Space pressed: to its sky box. A development key: only with --dev.
class ClearFlag : public engine::Behaviour {
 public:
  void update() override;
};
