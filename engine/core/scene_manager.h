#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class Clock;
class Engine;
class World;

// Progress of an asynchronous scene load.
struct SceneLoad {
  int index = -1;
  float progress = 0.0f;  // 0..1; a load stops at 0.9 until it activates
  bool done = false;
};

// One step of a scene's preparation. `main` runs on the main thread in its own
// frame while the current scene goes on; `worker`, if set, runs first on a
// thread of its own and must touch nothing the frame loop reads (it fills a
// cache the builder uses later). The step counts as done once both have run.
struct PreparationStep {
  std::function<void()> worker;
  std::function<void(Engine&)> main;
};

// Scenes by build index. A scene is a builder function; loading destroys every
// object not marked to survive loads and builds the new scene at the end of
// the frame. An asynchronous load first works through the scene's
// preparation steps, at most one per frame, and waits out the scene's least
// load time; its progress is 0.9 × the share of steps done (of the least
// load time when the scene has no steps). It then holds 0.9 for a frame and
// activates (builds) the scene.
class SceneManager {
 public:
  using Builder = std::function<void(Engine&)>;

  // Loads clear `world` and restart the clock's level time.
  SceneManager(World& world, Clock& clock) : world_(world), clock_(clock) {}
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  void add(int index, Builder builder) { builders_[index] = std::move(builder); }
  // Work a scene can do before it is built (an immediate load does it all at
  // once, just before building).
  void add_preparation(int index, std::vector<PreparationStep> steps) {
    preparation_[index] = std::move(steps);
  }
  // The steps registered for a scene (none if none were): a scene shown
  // before it can work through idempotent ones ahead of its load.
  std::span<const PreparationStep> preparation(int index) const {
    const auto it = preparation_.find(index);
    if (it == preparation_.end()) return {};
    return it->second;
  }
  // An asynchronous load of this scene takes at least this much real time,
  // so a loading screen is seen rather than flashed (an immediate load
  // ignores it).
  void set_min_load_seconds(int index, double seconds) { min_seconds_[index] = seconds; }
  bool has(int index) const { return builders_.count(index) != 0; }

  void load(int index);
  std::shared_ptr<SceneLoad> load_async(int index);

  int current() const { return current_; }
  bool load_pending() const { return pending_ >= 0; }
  int loads_done() const { return loads_done_; }

  // Called when a load begins, before anything is destroyed (the game writes
  // its stored preferences through here).
  std::function<void(int index)> on_load_begin;
  // Called once the old scene is gone and level time restarts, just before
  // the new scene is built: where a run's recording or playback begins.
  std::function<void(int index)> on_build_begin;

  // End of frame: carries out a requested load. Returns true if one ran.
  bool process(Engine& engine);

 private:
  // Runs (or goes on with) the next preparation step; true once all are done.
  bool prepare_step(Engine& engine);
  void finish_worker();
  float steps_share() const;  // of the pending load's preparation steps, 0..1
  float time_share() const;   // of its least load time, 0..1

  World& world_;
  Clock& clock_;
  std::map<int, Builder> builders_;
  std::map<int, std::vector<PreparationStep>> preparation_;
  std::map<int, double> min_seconds_;
  double async_started_ = 0.0;  // real time at which the pending asynchronous load began
  int current_ = -1;
  int pending_ = -1;
  std::shared_ptr<SceneLoad> async_;
  std::size_t next_step_ = 0;  // preparation steps of the pending load already done
  std::future<void> worker_;   // the running step's worker part, if any
  bool prepared_ = false;      // every step done: one frame at 0.9, then activate
  int loads_done_ = 0;
};

}  // namespace engine
