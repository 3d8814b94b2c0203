#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "services/games/games_service.h"

// The games service's own screens, drawn over the current scene: the
// achievements list and the leaderboard. It polls the service every frame for
// a request, and closes on its back control, Escape or the controller's back.
// It lives on an object of its own in each scene that offers the screens.
//
// The achievements list is grouped (kills, survival, play time, other) on an
// opaque card and scrolls in a window above its BACK control: with the wheel,
// by dragging, with the arrow keys or the d-pad and with the left stick.
class GamesScreens : public engine::Behaviour {
 public:
  void update() override;

  bool showing() const { return static_cast<bool>(overlay_); }
  std::optional<services::games::Screen> current() const { return current_; }
  void close();

  // How far the list is scrolled, in canvas units, and how far it can be.
  float scroll() const { return scroll_; }
  float max_scroll() const { return std::max(0.0f, content_height_ - window_height_); }

 private:
  struct Row {
    engine::ObjectRef object;
    float top = 0.0f;  // from the list's top, canvas units
    float height = 0.0f;
  };
  void open(services::games::Screen screen);
  void build_achievements(engine::GameObject& card);
  void scroll_by(float units);
  void place_rows();
  void read_scrolling();

  engine::ObjectRef overlay_;
  engine::ObjectRef window_;  // the scrolled list's visible area
  engine::ObjectRef thumb_;   // the scroll bar's thumb
  std::optional<services::games::Screen> current_;
  std::vector<Row> rows_;
  float scroll_ = 0.0f;
  float content_height_ = 0.0f;
  float window_height_ = 0.0f;
  float held_for_ = 0.0f;            // how long an arrow has been held
  std::optional<int> drag_pointer_;  // the pointer dragging the list
  float drag_y_ = 0.0f;              // its last height, in pixels
};

// The achievements screen's groups, in their order, each listing its
// achievements from the nearest goal to the farthest. An achievement the
// game does not place falls in "OTHER", in the order given; empty groups are
// left out.
struct AchievementGroup {
  std::string title;
  std::vector<const services::games::AchievementView*> items;
};
std::vector<AchievementGroup> group_achievements(
    const std::vector<services::games::AchievementView>& list);

// "12.34" for 1234 hundredths of a second.
std::string format_hundredths(std::int64_t hundredths);
