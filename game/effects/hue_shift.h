#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/scene/components.h"

// Colour cycling. Each behaviour works every physics step on the game time
// since the application started, so all of them stand still while the time
// scale is 0, and a hue that has run past the end of the colour wheel gives
// black (the conversion does not wrap).

// Colours the materials of its object and of its active children with a hue
// that grows with the game time.
class HueShift : public engine::Behaviour {
 public:
  float h = 0.0f;                                   // hue per second of game time, before `speed`
  float s = 0.0f;                                   // saturation
  float v = 1.0f;                                   // value
  std::vector<engine::Ref<engine::Renderer>> rend;  // collected when the object is made
  float speed = 10.0f;                              // multiplier of the hue

  void awake() override;
  void fixed_update() override;
};

// Colours like HueShift, but goes round the colour wheel again and again
// instead of running out to black: for the webs behind the menu and the
// arena, whose game time since start grows with every run played and would
// leave their dots black after a few minutes of play.
class HueCycle : public engine::Behaviour {
 public:
  float h = 0.0f;  // turns of the wheel per second of game time, before `speed`
  float s = 0.0f;
  float v = 1.0f;
  std::vector<engine::Ref<engine::Renderer>> rend;  // collected when the object is made
  float speed = 10.0f;

  void awake() override;
  void fixed_update() override;
};

// Runs a background sprite once round the colour wheel, then switches its own
// object off when the colour has run out to black.
class BackgroundHueShift : public engine::Behaviour {
 public:
  engine::Ref<engine::SpriteRenderer> r;
  float speed = 10.0f;

  void fixed_update() override;
};

// Runs a background sprite backwards from red; when it turns black, shows
// `bg1` instead and switches its own object off.
class BackgroundHueShift2 : public engine::Behaviour {
 public:
  engine::Ref<engine::SpriteRenderer> r;
  float speed = 10.0f;
  engine::ObjectRef bg1;

  void awake() override;
  void fixed_update() override;
};
