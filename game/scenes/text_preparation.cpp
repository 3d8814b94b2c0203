// The glyph atlases a scene's texts are drawn from, built ahead in steps of
// about the same cost whatever the size: the game scene's loading and the
// splash (for the menu) work through them one a frame.
#include <algorithm>
#include <memory>
#include <set>

#include "engine/render/font_atlas.h"
#include "engine/render/font_library.h"
#include "engine/render/render_device.h"
#include "engine/ui/ui_system.h"
#include "game/scenes/scenes.h"

namespace scenes {

namespace {

using engine::render::FontWeight;
using engine::render::RenderDevice;

// A step rasterises at most 64 glyphs, and fewer of the larger sizes: about
// the glyph pixels of 64 at 60 pixels (16 of the largest atlas).
constexpr int kGlyphsPerStep = 64;
constexpr int kGlyphPixelsPerStep = kGlyphsPerStep * 60 * 60;

int glyphs_per_step(int atlas_size) {
  return std::clamp(kGlyphPixelsPerStep / std::max(1, atlas_size * atlas_size), 16, kGlyphsPerStep);
}

FontWeight weight_of(const TextLook& look) {
  return look.bold ? FontWeight::Bold : FontWeight::Regular;
}

float scale_of(const RenderDevice& device) {
  return engine::UISystem::canvas_scale(device.output_size(), kGameCanvasReference);
}

// One step: a share of the first atlas still missing, at the size the
// output has now. Nothing once they are all there.
void prepare_next_share(RenderDevice& device, std::span<const TextLook> looks) {
  const float scale = scale_of(device);
  for (const TextLook& look : looks) {
    const float size = look.size * scale;
    const FontWeight weight = weight_of(look);
    if (device.text_ready(size, weight)) continue;
    int atlas_size = 0;
    engine::render::FontLibrary::atlas_for(weight, size, atlas_size);
    const bool finished = device.prepare_text_step(size, weight, glyphs_per_step(atlas_size));
    // Finished but not ready: no font to build it from; the next look.
    if (!finished || device.text_ready(size, weight)) return;
  }
}

}  // namespace

std::vector<engine::PreparationStep> text_preparation(RenderDevice& device,
                                                      std::span<const TextLook> looks) {
  // As many steps as the atlases take at the output's size now, and one
  // more in case it has changed by the time they run.
  std::set<int> atlases;
  int count = 1;
  const float scale = scale_of(device);
  const int first_set = engine::render::FontAtlas::first_set_size();
  for (const TextLook& look : looks) {
    int atlas_size = 0;
    const int slot =
        engine::render::FontLibrary::atlas_for(weight_of(look), look.size * scale, atlas_size);
    if (!atlases.insert(slot).second) continue;
    const int per_step = glyphs_per_step(atlas_size);
    count += (first_set + per_step - 1) / per_step;
  }
  std::vector<engine::PreparationStep> steps;
  RenderDevice* d = &device;
  steps.reserve(static_cast<std::size_t>(count) + 2);  // and the callers' own
  for (int i = 0; i < count; ++i)
    steps.push_back({{}, [d, looks](engine::Engine&) { prepare_next_share(*d, looks); }});
  return steps;
}

}  // namespace scenes
