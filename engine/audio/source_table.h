#pragma once

#include <vector>

#include "engine/audio/audio_device.h"

namespace engine::audio {

// What the game asked of one source, whatever the device could do with it.
struct SourceState {
  bool alive = false;
  SoundId sound = kNoSound;
  bool playing = false;
  bool paused = false;
  bool loop = false;
  float pitch = 1.0f;
  float gain = 1.0f;
  float pan = 0.0f;
  double position_seconds = 0.0;  // kept by devices that mix nothing
};

// Source slots with reuse of freed ids, shared by the devices.
class SourceTable {
 public:
  SourceId add() {
    for (std::size_t i = 0; i < states_.size(); ++i) {
      if (!states_[i].alive) {
        states_[i] = SourceState{};
        states_[i].alive = true;
        return static_cast<SourceId>(i);
      }
    }
    states_.push_back(SourceState{});
    states_.back().alive = true;
    return static_cast<SourceId>(states_.size() - 1);
  }
  void remove(SourceId id) {
    if (SourceState* s = find(id)) *s = SourceState{};
  }
  SourceState* find(SourceId id) {
    if (id < 0 || static_cast<std::size_t>(id) >= states_.size()) return nullptr;
    SourceState& s = states_[static_cast<std::size_t>(id)];
    return s.alive ? &s : nullptr;
  }
  const SourceState* find(SourceId id) const { return const_cast<SourceTable*>(this)->find(id); }
  std::size_t slot_count() const { return states_.size(); }

 private:
  std::vector<SourceState> states_;
};

}  // namespace engine::audio
