#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/components.h"

namespace render = engine::render;

// Procedural art of the arena. Each function fits SpriteRenderer::Draw: it
// draws in world space at the object's pose with the renderer's colour (which
// code changes: a blinking turret is drawn fully transparent).
namespace art {

// Puts a sprite with this art on an object, drawn at `order` (higher later).
engine::SpriteRenderer& add_sprite(engine::GameObject& object, engine::SpriteRenderer::Draw draw,
                                   int order);

engine::SpriteRenderer::Draw backdrop();  // starfield, distant planet, arena ring
engine::SpriteRenderer::Draw turret();    // hull and barrel, pointing up
engine::SpriteRenderer::Draw muzzle(float size);
engine::SpriteRenderer::Draw indicator();      // a swap indicator pip
engine::SpriteRenderer::Draw player_bullet();  // a cyan bolt
engine::SpriteRenderer::Draw small_bullet();   // a pink diamond
engine::SpriteRenderer::Draw large_bullet();   // an amber orb with a ring
engine::SpriteRenderer::Draw small_enemy();    // a dart pointing along its -y (at the turret)
engine::SpriteRenderer::Draw large_enemy();    // a spinning gear with a cannon
engine::SpriteRenderer::Draw boundary(float radius);
engine::SpriteRenderer::Draw double_shoot_glow();  // the turret's glow while double shoot runs

}  // namespace art
