#pragma once

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Collider2D;

// What a behaviour learns about a contact: the other side's collider and object.
struct Contact {
  Collider2D* other_collider = nullptr;
  GameObject* other = nullptr;
  const std::string& other_tag() const;
};

// A behaviour is a component the frame loop calls. Every hook is optional.
class Behaviour : public Component {
 public:
  // Called when the object is built (or first activated, if built inactive).
  virtual void awake() {}
  // Called before the first update or fixed update.
  virtual void start() {}
  virtual void update() {}
  virtual void fixed_update() {}
  virtual void late_update() {}
  virtual void on_contact(const Contact& /*contact*/) {}
  virtual void on_application_pause(bool /*paused*/) {}
  // The application gained or lost the input focus; also called once after
  // start() with the focus the application has then.
  virtual void on_application_focus(bool /*focused*/) {}
  virtual void on_application_quit() {}
  virtual void on_destroy() {}

  bool enabled() const { return enabled_; }
  void set_enabled(bool e) { enabled_ = e; }

  // Starts a routine that belongs to this behaviour; it runs now up to its
  // first wait.
  void start_routine(Routine routine);
  void stop_all_routines();

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 private:
  friend class World;
  friend class Engine;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  std::size_t behaviour_slot_ = SIZE_MAX;
};

}  // namespace engine
