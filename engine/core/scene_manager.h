#pragma once

#include <functional>
#include <map>
#include <memory>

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

// Scenes by build index. A scene is a builder function; loading destroys every
// object not marked to survive loads and builds the new scene at the end of
// the frame. An asynchronous load builds one frame later and reports progress.
class SceneManager {
 public:
  using Builder = std::function<void(Engine&)>;

  // Loads clear `world` and restart the clock's level time.
  SceneManager(World& world, Clock& clock) : world_(world), clock_(clock) {}

  void add(int index, Builder builder) { builders_[index] = std::move(builder); }
  bool has(int index) const { return builders_.count(index) != 0; }

  void load(int index);
  std::shared_ptr<SceneLoad> load_async(int index);

  int current() const { return current_; }
  bool load_pending() const { return pending_ >= 0; }
  int loads_done() const { return loads_done_; }

  // Called when a load begins, before anything is destroyed (the game writes
  // its stored preferences through here).
  std::function<void(int index)> on_load_begin;

  // End of frame: carries out a requested load. Returns true if one ran.
  bool process(Engine& engine);

 private:
  World& world_;
  Clock& clock_;
  std::map<int, Builder> builders_;
  int current_ = -1;
  int pending_ = -1;
  std::shared_ptr<SceneLoad> async_;
  bool async_waited_ = false;
  int loads_done_ = 0;
};

}  // namespace engine
