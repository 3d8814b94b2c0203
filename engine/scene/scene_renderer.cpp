/*
 * Draws one frame in two passes: the world through the camera, then the interface in pixels over
 * it. The world pass gathers visible renderers of three kinds into one list, sorts it and draws
 * each entry by its kind, between the begin and end calls that carry the image effects. The
 * interface pass lays out the canvases, walks their objects and paints image, text field and text
 * in that order, with the focus ring last. The item and point lists are members reused from frame
 * to frame, so their contents mean nothing outside the pass that fills them.
 */
#include "engine/scene/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/render_device.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/scene/particle_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace engine {

// Aspect is width over height. With height 12, minimum width 10 and an output of 1080 by 2160, the
// aspect is 0.5, so 20 units of height are needed to show 10 across; zoom 2 then halves that to
// 10. Zoom comes last, so it can show less than the minimum width. An output height of 0 counts as
// square, and a zoom of 0 or less as 1.
float SceneRenderer::view_height_for(float view_height, float min_view_width, float zoom,
                                     Vec2 output) {
  const float aspect = output.y > 0 ? output.x / output.y : 1.0f;
  float h = view_height;
  if (aspect > 0 && min_view_width / aspect > h) h = min_view_width / aspect;
  return h / (zoom > 0 ? zoom : 1.0f);
}

void SceneRenderer::draw(Engine& engine) {
  draw_world(engine);
  draw_ui(engine);
}

void SceneRenderer::draw_world(Engine& engine) {
  World& w = engine.world();
  Camera2D* camera = w.find_component<Camera2D>();
  const Color background = camera ? camera->background : Color::hex(0x070B18);
  device_.begin_frame(background);
  // The frame has already been begun and cleared, so draw_ui() can still draw when the scene has
  // no camera.
  if (!camera) return;

  const Vec2 out = device_.output_size();
  render::View2D view;
  // The shake is added to the view only, so the camera's own position is never disturbed; the sky
  // box gets the same shaken centre and moves along.
  view.center = camera->transform().position() + camera->shake_offset;
  view.height_units =
      view_height_for(camera->view_height, camera->min_view_width, camera->zoom, out);

  render::EffectStack effects;
  if (auto* blur = w.find_component<BlurEffect>()) {
    effects.blur.on = blur->enabled;
    effects.blur.strength = blur->strength;
  }
  if (auto* ripple = w.find_component<RippleEffect>()) {
    // Unlike the blur, which has its own switch, the ripple is on whenever the component exists;
    // its material's parameters decide what it does.
    effects.ripple.on = true;
    effects.ripple.center_world = {ripple->material.get_float("_CenterX"),
                                   ripple->material.get_float("_CenterY")};
    effects.ripple.amount = ripple->material.get_float("_Amount");
    effects.ripple.time_seconds = static_cast<float>(engine.clock().real_time());
  }

  device_.begin_world_layer(effects);
  device_.set_view(view);
  if (camera->clear == Camera2D::Clear::Skybox && camera->skybox)
    camera->skybox(device_, view.center, 0.0f, {1, 1}, Color::white());

  // The entries hold raw pointers to components, so the list is rebuilt each frame; clear() keeps
  // its storage for reuse.
  items_.clear();
  for (Component* c : w.components_of_type<SpriteRenderer>()) {
    auto* s = static_cast<SpriteRenderer*>(c);
    // Calling an empty std::function throws, so sprites without a `draw` are left out here and the
    // drawing loop need not check again.
    if (s->visible && s->draw && s->object().active())
      items_.push_back({s->order, s->object().id().index, Kind::Sprite, s});
  }
  for (Component* c : w.components_of_type<LineRenderer>()) {
    auto* l = static_cast<LineRenderer*>(c);
    if (l->enabled && l->position_count() >= 2 && l->object().active())
      items_.push_back({l->order, l->object().id().index, Kind::Line, l});
  }
  for (Component* c : w.components_of_type<ParticleSystemRenderer>()) {
    auto* p = static_cast<ParticleSystemRenderer*>(c);
    if (p->visible && p->object().active())
      items_.push_back({p->order, p->object().id().index, Kind::Particles, p});
  }
  // By order, then by slot (then kind), so a frame draws the same way every
  // run; std::sort needs no buffer, unlike std::stable_sort.
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.slot != b.slot) return a.slot < b.slot;
    return a.kind < b.kind;
  });
  for (const Item& item : items_) {
    // The casts rely on `kind` having been stored together with a renderer of that type, so a new
    // kind needs both a gathering loop and a case here.
    switch (item.kind) {
      case Kind::Sprite: {
        const auto& s = static_cast<const SpriteRenderer&>(*item.renderer);
        const Transform& t = s.transform();
        s.draw(device_, t.position(), t.rotation(), t.scale(), s.color * s.material.color());
        break;
      }
      case Kind::Line:
        draw_line(static_cast<const LineRenderer&>(*item.renderer));
        break;
      case Kind::Particles:
        draw_particles(static_cast<const ParticleSystemRenderer&>(*item.renderer));
        break;
    }
  }

  device_.end_world_layer(effects);
}

namespace {

render::Transform2D world_pose(const Transform& t) {
  return {t.position(), t.rotation(), t.scale()};
}

}  // namespace

void SceneRenderer::draw_line(const LineRenderer& line) {
  const Color color = line.color * line.material.color();
  if (color.a <= 0.0f || line.width_multiplier <= 0.0f) return;
  points_.clear();
  const render::Transform2D place = world_pose(line.transform());
  for (const Vec3& p : line.positions()) {
    // Only the points take the object's pose; the width is passed on unchanged, so scaling the
    // object does not thicken a local line.
    points_.push_back(line.use_world_space ? p.xy() : place.apply(p.xy()));
  }
  device_.stroke_polyline(points_, line.width_multiplier, color);
}

// Draws in emission order, so newer particles cover older ones. Local particles take the object's
// pose here and follow it as it moves, while world particles stay where they are. Particle size
// does not take the object's scale.
void SceneRenderer::draw_particles(const ParticleSystemRenderer& renderer) {
  const ParticleSystem* system = renderer.system();
  if (!system) return;
  const bool local = system->main.simulation_space == ParticleSystem::Space::Local;
  const render::Transform2D place = world_pose(renderer.transform());
  const Color tint = renderer.material.color();
  for (const Particle& p : system->particles()) {
    const Color c = system->current_color(p) * tint;
    const float size = system->current_size(p);
    if (c.a <= 0.0f || size <= 0.0f) continue;
    const Vec2 at = local ? place.apply(p.position.xy()) : p.position.xy();
    if (renderer.glow) {
      device_.glow_circle(at, size, c);
    } else {
      // Size is a diameter, so a disc of size 1 gets radius 0.5; the glow above receives the full
      // 1.
      device_.fill_circle(at, size * 0.5f, c, renderer.segments);
    }
  }
}

void SceneRenderer::draw_ui(Engine& engine) {
  World& w = engine.world();
  UISystem& ui = engine.ui();
  // The output size is handed over before the layout, and the loop below reads rectangles and
  // resolved values only after it.
  ui.set_output_size(device_.output_size());
  ui.layout(w);
  device_.set_screen_space();
  for (Canvas* canvas : ui.canvases(w)) {
    const float s = canvas->scale;
    UISystem::walk(canvas->object(), [&](GameObject& o) {
      auto* e = o.get<UIElement>();
      if (!e) return;
      // Rectangles are in canvas units and take the canvas scale alone, while lengths inside an
      // element also take its resolved scale. With canvas scale 2 and resolved scale 0.5, a width
      // of 100 becomes 200 pixels, but a corner of 8 stays 8.
      const render::Rect px{e->rect.x * s, e->rect.y * s, e->rect.w * s, e->rect.h * s};
      const float unit = s * e->resolved_scale;
      Color tint{1, 1, 1, e->resolved_alpha};
      // Returning skips this object only; the callback has no result that could end the walk.
      if (e->resolved_alpha <= 0.0f) return;
      if (auto* b = o.get<Button>()) {
        // Being disabled wins over being pressed. The chosen tint colours both the image and the
        // text on the button's own object, and its alpha is multiplied by the element's so the
        // button fades with it.
        tint = !b->interactable() ? b->disabled_tint
               : b->pressed()     ? b->pressed_tint
                                  : b->normal_tint;
        tint.a *= e->resolved_alpha;
      }
      if (auto* img = o.get<Image>()) {
        const Color& f = img->face;
        const Color c{img->color.r * f.r * tint.r, img->color.g * f.g * tint.g,
                      img->color.b * f.b * tint.b, img->color.a * f.a * tint.a};
        switch (img->look) {
          case Image::Look::Rect:
            device_.fill_rect(px, c);
            break;
          case Image::Look::RoundedRect:
            device_.fill_rounded_rect(px, img->corner * unit, c);
            break;
          case Image::Look::Circle:
            device_.fill_circle(px.center(), std::min(px.w, px.h) * 0.5f, c, 0);
            break;
        }
      }
      if (auto* field = o.get<TextField>()) {
        const TextFieldStyle& look = field->style;
        const bool empty = field->text.empty();
        const float size = look.text_size * unit;
        const float left = px.x + look.inset * unit;
        // A long text gives way at its start while typed in (the caret
        // stays in view) and at its end otherwise.
        const float room = px.w - 2.0f * look.inset * unit - look.caret_width * unit - 4.0f;
        // The room leaves out both insets, the caret and a gap of 4 pixels before it: a field 300
        // wide with inset 10, caret 2 and unit 1 has 300 - 20 - 2 - 4 = 274 pixels for text.
        const std::string_view shown = device_.fit_text(
            empty ? field->placeholder : field->text, room, size, render::FontWeight::Regular,
            field->focused ? render::Elide::Start : render::Elide::End);
        if (field->selected && !empty) {
          // A selected text (the last name offered again) reads as marked:
          // what is typed next replaces it.
          const float sw = device_.measure_text(shown, size, render::FontWeight::Regular).x;
          // Filled before the text is drawn, or it would cover the letters. It reaches 4 pixels
          // past the text on both sides and leaves 18% of the height free above and below.
          device_.fill_rect({left - 4.0f, px.y + px.h * 0.18f, sw + 8.0f, px.h * 0.64f},
                            look.selection);
        }
        device_.draw_text(shown, {left, px.y + px.h * 0.5f}, size,
                          empty ? look.placeholder : look.text, render::Align::Left,
                          render::VAlign::Middle, render::FontWeight::Regular);
        // The caret blinks in real time, half a second on and half a second off: at 3.2 seconds
        // the product truncates to 6 and it shows, at 3.7 to 7 and it is hidden.
        if (field->focused && static_cast<long>(engine.clock().real_time() * 2.0) % 2 == 0) {
          const float tw =
              empty ? 0.0f : device_.measure_text(shown, size, render::FontWeight::Regular).x;
          device_.fill_rect(
              {left + tw + 4.0f, px.y + px.h * 0.2f, look.caret_width * unit, px.h * 0.6f},
              look.caret);
        }
      }
      if (auto* text = o.get<Text>()) {
        if (text->text.empty()) return;
        render::Align align = render::Align::Center;
        // `x` is the point the text is aligned to, so it moves with `align`: for a box at 20 that
        // is 100 wide, it is 20 for left, 70 for centre and 120 for right.
        float x = px.x + px.w * 0.5f;
        if (text->align == Text::Align::Left) {
          align = render::Align::Left;
          x = px.x;
        } else if (text->align == Text::Align::Right) {
          align = render::Align::Right;
          x = px.x + px.w;
        }
        const Color c{text->color.r * tint.r, text->color.g * tint.g, text->color.b * tint.b,
                      text->color.a * tint.a};
        const render::FontWeight weight =
            text->bold ? render::FontWeight::Bold : render::FontWeight::Regular;
        const std::string_view shown =
            text->ellipsis ? device_.fit_text(text->text, px.w, text->size * unit, weight)
                           : std::string_view(text->text);
        device_.draw_text(shown, {x, px.y + px.h * 0.5f}, text->size * unit, c, align,
                          render::VAlign::Middle, weight);
      }
    });
  }
  draw_focus(engine);
}

void SceneRenderer::draw_focus(Engine& engine) {
  Button* b = engine.ui().focused_button();
  auto* e = b ? b->object().get<UIElement>() : nullptr;
  if (!e || !b->object().active()) return;
  const Rect r = engine.ui().pixel_rect(*e);
  const float s = engine.ui().scale_of(b->object());
  const float pad = 10.0f * s, cut = 22.0f * s;
  const float x0 = r.x - pad, y0 = r.y - pad, x1 = r.x + r.w + pad, y1 = r.y + r.h + pad;
  // The outline is a rectangle with its corners cut off, listed in order around the edge. At scale
  // 1 a button at (100, 100) gets its padded corner at (90, 90), and the ring starts at (112, 90).
  const Vec2 ring[] = {{x0 + cut, y0}, {x1 - cut, y0}, {x1, y0 + cut}, {x1, y1 - cut},
                       {x1 - cut, y1}, {x0 + cut, y1}, {x0, y1 - cut}, {x0, y0 + cut}};
  // A slow pulse in real time, so the focus reads as alive but not busy.
  const float pulse =
      0.75f + 0.25f * std::sin(static_cast<float>(engine.clock().real_time()) * 4.0f);
  Color c = focus_color;
  // The pulse runs between 0.5 and 1 about every 1.6 seconds, and the element's alpha makes the
  // ring fade with its control.
  c.a *= pulse * e->resolved_alpha;
  device_.stroke_polyline(ring, std::max(3.0f, 6.0f * s), c, true);
}

}  // namespace engine
