#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace engine {

const std::vector<Canvas*>& UISystem::canvases(World& world) const {
  canvases_.clear();
  for (Component* c : world.components_of_type<Canvas>()) {
    if (c->object().active()) canvases_.push_back(static_cast<Canvas*>(c));
  }
  // A handful of canvases: an insertion sort keeps equal orders in creation
  // order and, unlike std::stable_sort, needs no buffer.
  for (std::size_t i = 1; i < canvases_.size(); ++i) {
    for (std::size_t j = i; j > 0 && canvases_[j - 1]->order > canvases_[j]->order; --j) {
      std::swap(canvases_[j - 1], canvases_[j]);
    }
  }
  return canvases_;
}

void UISystem::layout_node(GameObject& o, const Rect& parent, float scale, float alpha) {
  Rect r = parent;
  float child_scale = scale;
  float child_alpha = alpha;
  if (auto* e = o.get<UIElement>()) {
    const float m = e->margin * scale;
    if (e->stretch) {
      r = {parent.x + m, parent.y + m, parent.w - 2 * m, parent.h - 2 * m};
    } else {
      const float ax = parent.x + parent.w * e->anchor.x;
      const float ay = parent.y + parent.h * (1.0f - e->anchor.y);
      const float px = ax + e->anchored_position.x * scale;
      const float py = ay - e->anchored_position.y * scale;
      const float w = e->size.x * scale;
      const float h = e->size.y * scale;
      r = {px - w * e->pivot.x, py - h * (1.0f - e->pivot.y), w, h};
    }
    e->rect = r;
    e->resolved_scale = scale;
    child_scale = scale * e->scale;
    child_alpha = alpha * e->alpha;
    e->resolved_alpha = child_alpha;
  }
  for (GameObject* c : o.transform().children()) layout_node(*c, r, child_scale, child_alpha);
}

float UISystem::canvas_scale(Vec2 output, Vec2 reference) {
  const float s = std::min(output.x / reference.x, output.y / reference.y);
  return s > 0 ? s : 1.0f;
}

void UISystem::layout(World& world) {
  for (Component* comp : world.components_of_type<Canvas>()) {
    auto* canvas = static_cast<Canvas*>(comp);
    canvas->scale = canvas_scale(output_, canvas->reference);
    canvas->size = {output_.x / canvas->scale, output_.y / canvas->scale};
    layout_node(canvas->object(), Rect{0, 0, canvas->size.x, canvas->size.y}, 1.0f, 1.0f);
  }
}

float UISystem::scale_of(const GameObject& o) const {
  const GameObject* g = &o;
  while (g) {
    if (auto* c = g->get<Canvas>()) return c->scale;
    Transform* p = g->transform().parent();
    g = p ? &p->object() : nullptr;
  }
  return 1.0f;
}

Rect UISystem::pixel_rect(const UIElement& e) const {
  const float s = scale_of(e.object());
  return {e.rect.x * s, e.rect.y * s, e.rect.w * s, e.rect.h * s};
}

GameObject* UISystem::hit(World& world, Vec2 pixel) const {
  GameObject* found = nullptr;
  for (Canvas* canvas : canvases(world)) {
    const float s = canvas->scale;
    const Vec2 p{pixel.x / s, pixel.y / s};
    walk(canvas->object(), [&](GameObject& o) {
      auto* e = o.get<UIElement>();
      if (!e || !e->rect.contains(p)) return;
      if (o.get<Button>() || o.get<TextField>() || e->blocks_pointer) found = &o;
    });
  }
  return found;
}

void UISystem::collect_targets(World& world) {
  targets_.clear();
  for (Canvas* canvas : canvases(world)) {
    const float s = canvas->scale;
    walk(canvas->object(), [&](GameObject& o) {
      auto* e = o.get<UIElement>();
      if (e && (o.get<Button>() || o.get<TextField>() || e->blocks_pointer))
        targets_.push_back({&o, e->rect, s});
    });
  }
}

GameObject* UISystem::hit_target(Vec2 pixel) const {
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    const Vec2 p{pixel.x / it->scale, pixel.y / it->scale};
    if (it->rect.contains(p)) return it->object;
  }
  return nullptr;
}

bool UISystem::reachable(World& world, const Button& b) const {
  const auto* e = b.object().get<UIElement>();
  if (!e) return true;  // a control without a rectangle has nothing over it
  return hit(world, pixel_rect(*e).center()) == &b.object();
}

void UISystem::focus(TextField* f) {
  TextField* old = focused_.get();
  if (old == f) return;
  if (old) {
    old->focused = false;
    for (auto& h : old->on_end_edit) h(old->text);
  }
  focused_ = Ref<TextField>(f);
  if (f) f->focused = true;
  if (on_text_focus) on_text_focus(f != nullptr);
}

namespace {

bool under(const GameObject& o, const GameObject& root) {
  for (const GameObject* g = &o; g;) {
    if (g == &root) return true;
    Transform* p = g->transform().parent();
    g = p ? &p->object() : nullptr;
  }
  return false;
}

enum class Move { None, Up, Down, Left, Right };

Move move_of(const Input& input) {
  if (input.pressed(Key::Up) || input.pad_pressed(PadButton::DpadUp)) return Move::Up;
  if (input.pressed(Key::Down) || input.pad_pressed(PadButton::DpadDown)) return Move::Down;
  if (input.pressed(Key::Left) || input.pad_pressed(PadButton::DpadLeft)) return Move::Left;
  if (input.pressed(Key::Right) || input.pad_pressed(PadButton::DpadRight)) return Move::Right;
  return Move::None;
}

// The nearest button in a direction: distance along it plus twice the
// distance across it, so a control straight ahead beats one off to the side.
Button* nearest(const std::vector<Button*>& candidates, const Button& from, Move m) {
  const Vec2 c = from.object().get<UIElement>()->rect.center();
  Vec2 dir{0, 0};
  if (m == Move::Up) dir = {0, -1};  // canvas y grows downwards
  if (m == Move::Down) dir = {0, 1};
  if (m == Move::Left) dir = {-1, 0};
  if (m == Move::Right) dir = {1, 0};
  Button* best = nullptr;
  float best_score = 0;
  for (Button* b : candidates) {
    if (b == &from) continue;
    const Vec2 d = b->object().get<UIElement>()->rect.center() - c;
    const float along = d.x * dir.x + d.y * dir.y;
    if (along <= 1.0f) continue;
    const float across = std::abs(d.x * dir.y - d.y * dir.x);
    const float score = along + 2.0f * across;
    if (!best || score < best_score) {
      best = b;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

FocusScope* UISystem::top_scope(World& world) {
  FocusScope* top = nullptr;
  for (Component* c : world.components_of_type<FocusScope>()) {
    auto* s = static_cast<FocusScope*>(c);
    if (!s->object().active()) continue;
    // Later scopes of the same priority were made later: they stand on top.
    if (top && s->priority < top->priority) continue;
    focusable(world, *s, nav_scratch_);
    if (!nav_scratch_.empty()) top = s;
  }
  return top;
}

void UISystem::focusable(World& world, const FocusScope& scope, std::vector<Button*>& out) const {
  out.clear();
  for (Component* c : world.components_of_type<Button>()) {
    auto* b = static_cast<Button*>(c);
    const auto* e =
        b->object().active() && b->interactable() ? b->object().get<UIElement>() : nullptr;
    if (!e || !under(b->object(), scope.object())) continue;
    // As reachable(): a tap at its centre lands on it (targets_ holds this
    // frame's, gathered by navigate).
    if (hit_target(pixel_rect(*e).center()) == &b->object()) out.push_back(b);
  }
}

bool UISystem::navigate(World& world, const Input& input, bool& laid_out) {
  bool any_open = false;
  for (Component* c : world.components_of_type<FocusScope>())
    any_open = any_open || c->object().active();
  if (!any_open) {
    focus_ = {};
    focus_scope_ = {};
    focus_trail_.clear();
    return false;
  }
  if (!laid_out) {
    layout(world);
    laid_out = true;
  }
  collect_targets(world);
  FocusScope* scope = top_scope(world);
  if (!scope) {
    focus_ = {};
    focus_scope_ = {};
    return false;
  }
  focusable(world, *scope, nav_scratch_);
  Button* current = focus_.get();
  const bool valid =
      current && scope == focus_scope_.get() &&
      std::find(nav_scratch_.begin(), nav_scratch_.end(), current) != nav_scratch_.end();
  if (!valid) {
    const auto focusable_now = [this](Button* b) {
      return b && std::find(nav_scratch_.begin(), nav_scratch_.end(), b) != nav_scratch_.end();
    };
    // Back on a screen that was left for another: the control it was left
    // from. A screen opening over this one: this one's control is kept.
    Button* back_to = nullptr;
    bool returning = false;
    for (std::size_t i = focus_trail_.size(); i-- > 0;) {
      if (focus_trail_[i].first.get() != scope) continue;
      back_to = focus_trail_[i].second.get();
      focus_trail_.resize(i);
      returning = true;
      break;
    }
    FocusScope* left = focus_scope_.get();
    if (!returning && left && left != scope && focus_.get()) {
      constexpr std::size_t kTrail = 8;  // screens deep; older ones are forgotten
      if (focus_trail_.size() == kTrail) focus_trail_.erase(focus_trail_.begin());
      focus_trail_.emplace_back(Ref<FocusScope>(*left), focus_);
    }
    // A screen that just opened (or a focused control that went away): its
    // first control, or the first one a finger could reach.
    Button* first = scope->first.get();
    current = focusable_now(back_to) ? back_to
              : focusable_now(first) ? first
                                     : nav_scratch_.front();
    focus_ = Ref<Button>(current);
    focus_scope_ = Ref<FocusScope>(scope);
  }
  if (Move m = move_of(input); m != Move::None) {
    if (current->takes_left_right && (m == Move::Left || m == Move::Right)) m = Move::None;
    if (Button* next = m == Move::None ? nullptr : nearest(nav_scratch_, *current, m)) {
      current = next;
      focus_ = Ref<Button>(next);
    }
  }
  if (input.pressed(kPressKey) || input.pad_pressed(kPressButton)) {
    // A whole tap: down and up on the control.
    current->pointer_down();
    current->pointer_up(true);
    return true;
  }
  if (input.pressed(Key::Escape) || input.pad_pressed(PadButton::East) ||
      input.pad_pressed(PadButton::Back)) {
    if (Button* back = scope->back.get()) {
      if (back->object().active() && back->interactable()) {
        back->click();
        return true;
      }
    }
  }
  return false;
}

void UISystem::dispatch(World& world, const Input& input) {
  // Hit tests need this frame's rectangles; drawing lays out again anyway,
  // so a frame without pointer events skips it here.
  if (!input.pointer_events().empty()) layout(world);
  for (const PointerEvent& ev : input.pointer_events()) {
    if (ev.kind == PointerEvent::Kind::Down) {
      GameObject* o = hit(world, ev.pixel);
      TextField* field = o ? o->get<TextField>() : nullptr;
      focus(field);
      if (Button* b = o ? o->get<Button>() : nullptr) {
        if (b->interactable()) {
          held_[ev.pointer_id] = Ref<Button>(b);
          b->pointer_down();
        }
      }
    } else if (ev.kind == PointerEvent::Kind::Up) {
      auto it = held_.find(ev.pointer_id);
      if (it == held_.end()) continue;
      Button* b = it->second.get();
      held_.erase(it);
      if (!b) continue;
      GameObject* o = hit(world, ev.pixel);
      b->pointer_up(o == &b->object());
    }
  }
  // Keyboard and controller reach controls bound to an action, unless the
  // keys are typing a name. Handlers may add or remove buttons: walk a copy.
  //
  // One press is one press: only controls shown before any handler of this
  // frame ran hear it (a pause control that opens a menu whose resume
  // answers the same key must not have it closed again in the same frame),
  // and a press the focus ring took reaches no action control.
  scratch_.clear();
  if (!focused_.get() && !keys_held_) {
    for (Component* c : world.components_of_type<Button>()) {
      auto* b = static_cast<Button*>(c);
      if (!b->action.empty() && b->object().active()) scratch_.emplace_back(b);
    }
  }
  bool laid_out = !input.pointer_events().empty();
  const bool ring_took = !focused_.get() && !keys_held_ && navigate(world, input, laid_out);
  for (const Ref<Button>& ref : scratch_) {
    Button* b = ref.get();
    if (!b || !b->object().active()) continue;
    // A key pressed and released within one frame is a whole tap: down, then
    // up, so the control is not left held.
    if (!ring_took && input.action_pressed(b->action)) {
      // Keys follow the rule of fingers: only a control that a tap at its
      // centre would reach, so nothing under an open menu hears them.
      if (!laid_out) {
        layout(world);
        laid_out = true;
      }
      if (reachable(world, *b)) b->pointer_down();
    }
    if (input.action_released(b->action) && b->pressed()) {
      b->pointer_up(true);
    }
  }
  if (TextField* f = focused_.get()) {
    if (!f->object().active()) {
      focus(nullptr);
    } else {
      if (!input.typed_text().empty()) f->type(input.typed_text());
      if (input.pressed(Key::Backspace)) f->backspace();
      if (input.pressed(Key::Enter)) focus(nullptr);
    }
  }
}

}  // namespace engine
