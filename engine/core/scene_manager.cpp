#include "engine/core/scene_manager.h"

#include "engine/core/clock.h"
#include "engine/core/world.h"

namespace engine {

void SceneManager::load(int index) {
  pending_ = index;
  async_.reset();
}

std::shared_ptr<SceneLoad> SceneManager::load_async(int index) {
  pending_ = index;
  async_ = std::make_shared<SceneLoad>();
  async_->index = index;
  async_waited_ = false;
  return async_;
}

bool SceneManager::process(Engine& engine) {
  if (pending_ < 0) return false;
  if (async_ && !async_waited_) {
    // An asynchronous load gets one frame of "loading" before it activates.
    async_waited_ = true;
    async_->progress = 0.9f;
    return false;
  }
  const int index = pending_;
  pending_ = -1;
  if (on_load_begin) on_load_begin(index);
  // Destroying the scene's objects ends their routines; persistent objects
  // keep theirs.
  world_.clear_scene();
  current_ = index;
  clock_.mark_level_start();
  auto it = builders_.find(index);
  if (it != builders_.end()) {
    world_.begin_build();
    it->second(engine);
    world_.end_build();
  }
  ++loads_done_;
  if (async_) {
    async_->progress = 1.0f;
    async_->done = true;
    async_.reset();
  }
  return true;
}

}  // namespace engine
