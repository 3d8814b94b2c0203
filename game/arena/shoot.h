#pragma once

#include <initializer_list>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Collider2D;
class RigidBody2D;
class SpriteRenderer;
}  // namespace engine

// The player's bullet: flies along its facing and is removed by what it hits,
// shaking the camera unless that was the planet.
class shoot : public engine::Behaviour {
 public:
  engine::Ref<engine::RigidBody2D> bullet;  // the bullet's own body, whose velocity is set
  float speed = 10;                         // speed factor (set by the scene)
  float magnitude = 4;                      // the camera shake's magnitude
  float roughness = 4;                      // the camera shake's roughness
  float fadein = 1;                         // the camera shake's fade-in, in seconds
  float fadeout = 1;                        // the camera shake's fade-out, in seconds
  engine::Ref<engine::Collider2D> c;        // the bullet's collider; kept for the design, unread
  engine::Ref<engine::SpriteRenderer> s;    // the bullet's sprite; kept for the design, unread

  void update() override;
  void on_contact(const engine::Contact& contact) override;
};

// Shared by the three bullets.

// The velocity is the facing times speed times the physics step, set again
// and again, so a bullet knocked by a contact it survived keeps its course.
void fly_along_facing(engine::RigidBody2D& body, const engine::Transform& facing, float speed,
                      float step);

inline bool tag_in(std::string_view tag, std::initializer_list<std::string_view> tags) {
  for (std::string_view t : tags) {
    if (t == tag) return true;
  }
  return false;
}
