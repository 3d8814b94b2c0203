#include "engine/runtime/engine.h"

#include "engine/core/main_thread.h"
#include "engine/core/random.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/vibration.h"
#include "engine/prefs/preferences.h"
#include "engine/ui/ui_system.h"

namespace engine {

Engine::Engine(TimeSource& time_source)
    : time_source_(time_source),
      input_(std::make_unique<Input>()),
      routines_(std::make_unique<RoutineScheduler>(clock_)),
      random_(std::make_unique<Random>()),
      main_thread_(std::make_unique<MainThreadQueue>()),
      physics_(std::make_unique<PhysicsWorld>()),
      world_(std::make_unique<World>(*this, *routines_, clock_)),
      ui_(std::make_unique<UISystem>()),
      scenes_(std::make_unique<SceneManager>(*world_, clock_)),
      no_vibration_(std::make_unique<NoVibration>()),
      vibration_(no_vibration_.get()) {
  clock_.set_origin(time_source_.now_seconds());
}

Engine::~Engine() {
  destroy_all_objects();
  world_.reset();
  physics_.reset();
}

void Engine::destroy_all_objects() {
  routines_->stop_all();
  world_->clear_all();
}

void Engine::set_vibration(Vibration* v) {
  vibration_ = v ? v : no_vibration_.get();
}

bool Engine::ensure_started(Behaviour& b) {
  if (b.started_) return true;
  b.started_ = true;
  // Slots of destroyed behaviours read null until the end of the frame, so
  // the slot tells whether `b` still exists without touching it.
  const std::size_t slot = b.behaviour_slot_;
  b.start();
  const auto& list = world_->behaviours();
  if (!(slot < list.size() && list[slot] == &b)) return false;
  b.on_application_focus(focused_);
  return slot < list.size() && list[slot] == &b;
}

template <class Fn>
void Engine::each_behaviour(Fn&& fn) {
  const auto& list = world_->behaviours();
  // Behaviours made during the pass join from the next pass.
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n && i < list.size(); ++i) {
    Behaviour* b = list[i];
    if (!b || !b->enabled_ || !b->awoken_ || !b->object().active() || b->object().destroy_pending())
      continue;
    fn(*b);
  }
}

void Engine::frame() {
  clock_.begin_frame(time_source_.now_seconds());
  ui_->dispatch(*world_, *input_);
  main_thread_->drain();

  while (clock_.next_fixed_step()) {
    ++fixed_steps_;
    each_behaviour([&](Behaviour& b) {
      if (ensure_started(b) && b.object().active()) b.fixed_update();
    });
    physics_->step(clock_.fixed_step());
    physics_->deliver_contacts();
  }
  clock_.end_fixed_steps();

  each_behaviour([&](Behaviour& b) {
    if (ensure_started(b) && b.object().active()) b.update();
  });
  routines_->resume_frame();
  each_behaviour([&](Behaviour& b) {
    if (b.started_) b.late_update();
  });

  if (on_render) on_render();
  routines_->resume_end_of_frame();
  if (on_present) on_present();

  world_->end_of_frame(clock_.time());
  scenes_->process(*this);
  input_->end_frame();
}

void Engine::application_pause(bool paused) {
  input_->note_pause(paused);
  each_behaviour([&](Behaviour& b) { b.on_application_pause(paused); });
  save_prefs(SavePoint::Pause);
}

void Engine::application_focus(bool focused) {
  input_->note_focus(focused);
  focused_ = focused;
  each_behaviour([&](Behaviour& b) { b.on_application_focus(focused); });
}

void Engine::application_quit() {
  each_behaviour([&](Behaviour& b) { b.on_application_quit(); });
  save_prefs(SavePoint::Quit);
}

void Engine::save_prefs(SavePoint at) {
  if (prefs_) {
    // A scene load is a frame the player sees: the changes go to the writer
    // at once and the frame does not wait for the disk. A pause may be the
    // last chance the system gives, and the quit is: those wait.
    using std::chrono::milliseconds;
    switch (at) {
      case SavePoint::SceneLoad:
        prefs_->save();
        break;
      case SavePoint::Pause:
        prefs_->flush(milliseconds(1000));
        break;
      case SavePoint::Quit:
        prefs_->flush(milliseconds(2000));
        break;
    }
  }
  if (on_save_point) on_save_point(at);
}

}  // namespace engine
