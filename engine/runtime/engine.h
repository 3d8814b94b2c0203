#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/clock.h"
#include "engine/core/service_registry.h"

namespace engine {

class Application;
class AudioBackend;
class Behaviour;
class Input;
class MainThreadQueue;
class PhysicsWorld;
class Preferences;
class Random;
class RoutineScheduler;
class SceneManager;
class UISystem;
class Vibration;
class World;

// The one application context: everything a scene runs on. Behaviours reach it
// through their object; nothing else is global. The subsystems are only named
// here: include the header of the one you use.
class Engine {
 public:
  explicit Engine(TimeSource& time_source);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  World& world() { return *world_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Input& input() { return *input_; }
  PhysicsWorld& physics() { return *physics_; }
  UISystem& ui() { return *ui_; }
  RoutineScheduler& routines() { return *routines_; }
  SceneManager& scenes() { return *scenes_; }
  Random& random() { return *random_; }
  MainThreadQueue& main_thread() { return *main_thread_; }
  TimeSource& time_source() { return time_source_; }

  // Platform facilities; the app wires real ones, tests wire fakes.
  Preferences& prefs() { return *prefs_; }
  void set_prefs(Preferences* p) { prefs_ = p; }
  Vibration& vibration() { return *vibration_; }
  // Null puts back the built-in one that does nothing.
  void set_vibration(Vibration* v);
  Application* application() { return application_; }
  void set_application(Application* a) { application_ = a; }
  AudioBackend* audio() { return audio_; }
  void set_audio(AudioBackend* a) { audio_ = a; }

  // Outside services and other app-wide objects, by type: a service reads
  // back only as the type it was provided as; providing null removes it.
  template <class T>
  void provide(T* service) {
    services_.provide<T>(service);
  }
  template <class T>
  T* service() const {
    return services_.get<T>();
  }

  // Drawing is the app's: camera, world, image effects and UI. Presenting
  // comes after the end-of-frame routines, so they see the finished frame.
  std::function<void()> on_render;
  std::function<void()> on_present;

  // Whether the app draws its frames (a headless --no-draw run and a
  // verification do not). Decoration whose work only feeds the drawing (a
  // particle web's lines) may skip it while this is off, and make what it
  // would show when a dump or a screenshot asks.
  bool frames_drawn() const { return frames_drawn_; }
  void set_frames_drawn(bool on) { frames_drawn_ = on; }

  // One frame in the order of the frame loop.
  void frame();

  // Application events: every behaviour's hook, then the store is written.
  void application_pause(bool paused);
  // The window gained or lost the input focus (the player went to another
  // application and came back). The application starts with the focus.
  void application_focus(bool focused);
  bool has_focus() const { return focused_; }
  void application_quit();

  // Where the preference store is made to catch up: its changes are written
  // behind the frame, and at these points the engine waits for them up to a
  // deadline (a scene load briefly, a pause longer, the quit longest; see
  // engine.cpp), after which the store logs what is still not written.
  enum class SavePoint { SceneLoad, Pause, Quit };
  void save_prefs(SavePoint at = SavePoint::SceneLoad);
  // The app's other stores catch up at the same points (after the
  // preference store).
  std::function<void(SavePoint)> on_save_point;

  std::uint64_t fixed_steps_run() const { return fixed_steps_; }

  // Ends every routine and destroys every object, persistent ones too: the
  // app's first step of shutting down, before the services the objects use
  // (and that post to this engine's main-thread queue) are stopped.
  void destroy_all_objects();

 private:
  // False if start() took the behaviour away (its object destroyed at once).
  bool ensure_started(Behaviour& b);
  template <class Fn>
  void each_behaviour(Fn&& fn);

  TimeSource& time_source_;
  bool frames_drawn_ = true;
  Clock clock_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<MainThreadQueue> main_thread_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<World> world_;
  std::unique_ptr<UISystem> ui_;
  std::unique_ptr<SceneManager> scenes_;
  Preferences* prefs_ = nullptr;
  std::unique_ptr<Vibration> no_vibration_;
  Vibration* vibration_ = nullptr;
  Application* application_ = nullptr;
  AudioBackend* audio_ = nullptr;
  ServiceRegistry services_;
  std::uint64_t fixed_steps_ = 0;
  bool focused_ = true;
};

}  // namespace engine
