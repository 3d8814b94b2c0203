#pragma once

#include "engine/scene/components.h"

// Procedural art of the splash and the menu: the turning rays behind the
// title and the drifting blobs.
namespace menu_art {

// Wedges of soft light fanning out from the object's centre, `count` of them.
engine::SpriteRenderer::Draw rays(int count, float length, engine::Color color);
// A soft blob of light with a ring of satellite lobes, so its turning shows.
engine::SpriteRenderer::Draw blob(float radius, engine::Color color);
// The starfield without the arena ring: the menu camera's sky box.
engine::SpriteRenderer::Draw sky();

// A soft round glow of `radius` world units: the splash's backgrounds.
engine::SpriteRenderer::Draw halo(float radius, engine::Color color);

}  // namespace menu_art
