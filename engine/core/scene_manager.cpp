#include "engine/core/scene_manager.h"

#include <algorithm>
#include <chrono>

#include "engine/core/clock.h"
#include "engine/core/world.h"

namespace engine {

SceneManager::~SceneManager() {
  finish_worker();
}

void SceneManager::finish_worker() {
  if (worker_.valid()) worker_.get();
}

void SceneManager::load(int index) {
  // An immediate load replaces an asynchronous one still preparing.
  finish_worker();
  pending_ = index;
  async_.reset();
  next_step_ = 0;
  prepared_ = false;
}

std::shared_ptr<SceneLoad> SceneManager::load_async(int index) {
  finish_worker();
  pending_ = index;
  async_ = std::make_shared<SceneLoad>();
  async_->index = index;
  async_started_ = clock_.real_time();
  next_step_ = 0;
  prepared_ = false;
  return async_;
}

bool SceneManager::prepare_step(Engine& engine) {
  auto it = preparation_.find(pending_);
  if (it == preparation_.end()) return true;
  const auto& steps = it->second;
  if (next_step_ >= steps.size()) return true;
  const PreparationStep& step = steps[next_step_];
  if (step.worker) {
    if (!worker_.valid()) {
      worker_ = std::async(std::launch::async, step.worker);
      return false;
    }
    // The frame goes on while the worker works; look again next frame.
    if (worker_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    worker_.get();
  }
  if (step.main) step.main(engine);
  ++next_step_;
  return next_step_ >= steps.size();
}

float SceneManager::steps_share() const {
  auto it = preparation_.find(pending_);
  if (it == preparation_.end() || it->second.empty()) return 1.0f;
  return static_cast<float>(next_step_) / static_cast<float>(it->second.size());
}

float SceneManager::time_share() const {
  auto it = min_seconds_.find(pending_);
  if (it == min_seconds_.end() || it->second <= 0.0) return 1.0f;
  const double share = (clock_.real_time() - async_started_) / it->second;
  return share >= 1.0 ? 1.0f : static_cast<float>(share);
}

bool SceneManager::process(Engine& engine) {
  if (pending_ < 0) return false;
  if (async_ && !prepared_) {
    // An asynchronous load prepares over several frames and then holds 0.9
    // for one more frame before it activates.
    const bool steps_done = prepare_step(engine);
    const float time = time_share();
    // Progress follows the work done; a scene with nothing to prepare
    // follows its least load time instead.
    auto it = preparation_.find(pending_);
    const bool has_steps = it != preparation_.end() && !it->second.empty();
    async_->progress = 0.9f * (has_steps ? steps_share() : time);
    if (steps_done && time >= 1.0f) prepared_ = true;
    return false;
  }
  if (!async_) {
    // An immediate load does the whole preparation now.
    while (!prepare_step(engine)) {
      if (worker_.valid()) worker_.wait();
    }
  }
  const int index = pending_;
  pending_ = -1;
  next_step_ = 0;
  prepared_ = false;
  if (on_load_begin) on_load_begin(index);
  // Destroying the scene's objects ends their routines; persistent objects
  // keep theirs.
  world_.clear_scene();
  current_ = index;
  clock_.mark_level_start();
  if (on_build_begin) {
    on_build_begin(index);
    clock_.mark_level_start();
  }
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
