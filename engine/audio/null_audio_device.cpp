/*
 * Keeps the playback state of sources without making a sound: calls change flags and numbers in a
 * slot table, and advance() is what moves positions and ends clips. Until it is called, a started
 * one-shot goes on reporting that it plays unless it is paused, stopped, destroyed or given a
 * clip. Of a clip only the length is kept. Ids index plain vectors: a SoundId is the load
 * position, a SourceId the slot.
 */
#include "engine/audio/null_audio_device.h"

#include <cmath>

namespace engine::audio {

SoundId NullAudioDevice::load_clip(const Clip& clip) {
  durations_.push_back(clip.duration_seconds());
  return static_cast<SoundId>(durations_.size() - 1);
}

SourceId NullAudioDevice::create_source() {
  const SourceId id = sources_.add();
  // The table may hand back a freed slot, so this grows only with the table, and the count is
  // zeroed for the slot's new owner.
  if (plays_.size() < sources_.slot_count()) plays_.resize(sources_.slot_count(), 0);
  plays_[static_cast<std::size_t>(id)] = 0;
  return id;
}

void NullAudioDevice::destroy_source(SourceId source) {
  sources_.remove(source);
}

void NullAudioDevice::set_clip(SourceId source, SoundId sound) {
  SourceState* s = sources_.find(source);
  if (!s) return;
  // An unknown id becomes kNoSound, which play() refuses, so advance() can index durations_
  // unchecked for a playing source.
  s->sound = (sound >= 0 && static_cast<std::size_t>(sound) < durations_.size()) ? sound : kNoSound;
  s->playing = false;
  s->paused = false;
  s->position_seconds = 0.0;
}

void NullAudioDevice::play(SourceId source) {
  SourceState* s = sources_.find(source);
  if (!s || s->sound == kNoSound) return;
  // Only a paused source keeps its position; one already playing starts over. Both count as a
  // play.
  if (!s->paused) s->position_seconds = 0.0;
  s->playing = true;
  s->paused = false;
  ++plays_[static_cast<std::size_t>(source)];
}

void NullAudioDevice::pause(SourceId source) {
  SourceState* s = sources_.find(source);
  if (!s || !s->playing) return;
  s->playing = false;
  s->paused = true;
}

void NullAudioDevice::stop(SourceId source) {
  SourceState* s = sources_.find(source);
  if (!s) return;
  s->playing = false;
  s->paused = false;
  s->position_seconds = 0.0;
}

bool NullAudioDevice::is_playing(SourceId source) {
  const SourceState* s = sources_.find(source);
  return s && s->playing;
}

bool NullAudioDevice::is_paused(SourceId source) {
  const SourceState* s = sources_.find(source);
  return s && s->paused;
}

void NullAudioDevice::set_pitch(SourceId source, float pitch) {
  if (SourceState* s = sources_.find(source)) s->pitch = pitch;
}

float NullAudioDevice::pitch(SourceId source) const {
  const SourceState* s = sources_.find(source);
  return s ? s->pitch : 1.0f;
}

void NullAudioDevice::set_loop(SourceId source, bool loop) {
  if (SourceState* s = sources_.find(source)) s->loop = loop;
}

void NullAudioDevice::set_gain(SourceId source, float gain) {
  if (SourceState* s = sources_.find(source)) s->gain = gain;
}

float NullAudioDevice::gain(SourceId source) const {
  const SourceState* s = sources_.find(source);
  return s ? s->gain : 1.0f;
}

void NullAudioDevice::advance(double seconds) {
  for (std::size_t i = 0; i < sources_.slot_count(); ++i) {
    SourceState* s = sources_.find(static_cast<SourceId>(i));
    if (!s || !s->playing || s->pitch <= 0.0f) continue;  // a held pitch stands still
    const double length = durations_[static_cast<std::size_t>(s->sound)];
    s->position_seconds += seconds * static_cast<double>(s->pitch);
    if (s->position_seconds < length) continue;
    // A 2 s clip at 1.5 s, advanced 0.5 s at pitch 2, reaches 2.5 and wraps to 0.5. A zero length
    // must not reach fmod, which would give NaN, so such a loop ends instead.
    if (s->loop && length > 0.0) {
      s->position_seconds = std::fmod(s->position_seconds, length);
    } else {
      s->playing = false;
      s->position_seconds = 0.0;
    }
  }
}

int NullAudioDevice::play_count(SourceId source) const {
  // A destroyed source reads 0 even though its old count stays in plays_ until the slot is reused.
  if (!sources_.find(source)) return 0;
  return plays_[static_cast<std::size_t>(source)];
}

void NullAudioDevice::set_pan(SourceId source, float pan) {
  if (SourceState* s = sources_.find(source)) s->pan = pan;
}

float NullAudioDevice::pan(SourceId source) const {
  const SourceState* s = sources_.find(source);
  return s ? s->pan : 0.0f;
}

}  // namespace engine::audio
