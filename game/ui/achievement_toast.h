#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/runtime/engine.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace services::games {
class GamesService;
}

// The achievements the player has just unlocked, shown one after another as
// toasts. Kept for the whole application (the app provides it as a
// service), so a toast that is up when the scene changes carries on in the
// next one. Fed by the games service's unlock notices.
class AchievementToasts {
 public:
  static constexpr float kShowSeconds = 3.0f;  // real time, each
  static constexpr float kFadeSeconds = 0.25f;

  AchievementToasts() = default;
  // Listens to `games` until destroyed.
  explicit AchievementToasts(services::games::GamesService& games);
  ~AchievementToasts();
  AchievementToasts(const AchievementToasts&) = delete;
  AchievementToasts& operator=(const AchievementToasts&) = delete;

  void push(std::string title);
  // Runs the shown toast on by `real_seconds`; when it is done the next one
  // comes up.
  void advance(float real_seconds);

  bool showing() const { return !queue_.empty(); }
  // The shown toast's title; empty when none is up.
  const std::string& title() const;
  // Toasts waiting behind the shown one.
  std::size_t waiting() const { return queue_.empty() ? 0 : queue_.size() - 1; }
  // 0..1: how far the shown toast has faded in (and, at its end, out).
  float opacity() const;
  // Changes whenever another toast comes up.
  std::uint64_t generation() const { return generation_; }

 private:
  services::games::GamesService* games_ = nullptr;
  std::deque<std::string> queue_;
  float shown_for_ = 0.0f;
  std::uint64_t generation_ = 0;
};

// A scene's view of the toasts: shows the current one on its own top canvas,
// in real time (a frozen or slowed run does not hold it up).
class AchievementToastView : public engine::Behaviour {
 public:
  engine::ObjectRef toast;
  engine::Ref<engine::Image> face, icon;
  engine::Ref<engine::Text> caption, title, star;
  // The toast's top edge under the canvas's top; while any of `menus` is
  // shown (a menu over the scene) it moves to `aside_top`, off the menu.
  float top = 0.0f;
  float aside_top = 0.0f;
  std::array<engine::ObjectRef, 4> menus;

  void update() override;

 private:
  std::uint64_t shown_generation_ = 0;
};

namespace achievement_toast {

// The toast's canvas (drawn over every other one) with the toast hidden on
// it: its top edge `top` canvas units under the canvas's top, centred, and
// letting every pointer through to what lies under it. Pick `top` so the
// toast covers no control or score of the scene.
AchievementToastView& build(engine::World& w, float top);

}  // namespace achievement_toast
