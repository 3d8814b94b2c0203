#pragma once

#include <optional>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "services/games/games_service.h"

// The games service's own screens, drawn over the current scene: the
// achievements list and the leaderboard. It polls the service every frame for
// a request, and closes on its back control, Escape or the controller's back.
// It lives on an object of its own in each scene that offers the screens.
class GamesScreens : public engine::Behaviour {
 public:
  void update() override;

  bool showing() const { return static_cast<bool>(overlay_); }
  std::optional<services::games::Screen> current() const { return current_; }
  void close();

 private:
  void open(services::games::Screen screen);
  engine::ObjectRef overlay_;
  std::optional<services::games::Screen> current_;
};

// "12.34" for 1234 hundredths of a second.
std::string format_hundredths(std::int64_t hundredths);
