#include "engine/audio/openal_device.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {

namespace {

// OpenAL wants a positive pitch, and its mixer stops resampling far above 1.
constexpr float kMinPitch = 0.01f;
constexpr float kMaxPitch = 16.0f;

}  // namespace

std::unique_ptr<OpenALDevice> OpenALDevice::open() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return nullptr;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it. From here the object owns
  // both handles.
  return std::unique_ptr<OpenALDevice>(new OpenALDevice(device, context));
}

OpenALDevice::~OpenALDevice() {
  // Voices go before buffers because OpenAL refuses to delete a buffer still attached to a source.
  // The context is then released before it is destroyed, and the device closes last.
  for (ALuint s : al_sources_) {
    if (s != 0) {
      alSourceStop(s);
      alDeleteSources(1, &s);
    }
  }
  if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

// Returns 0 both for an unknown id and for a source without a voice, so callers need a single
// test.
ALuint OpenALDevice::al_source(SourceId source) const {
  if (!sources_.find(source)) return 0;
  return al_sources_[static_cast<std::size_t>(source)];
}

SoundId OpenALDevice::load_clip(const Clip& clip) {
  // alGetError returns and clears a stored error; this call drops one left by earlier work so it
  // isn't blamed on this clip.
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() == AL_NO_ERROR && !clip.samples.empty() && clip.sample_rate > 0) {
    const ALenum format = clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, clip.samples.data(),
                 static_cast<ALsizei>(clip.samples.size() * sizeof(std::int16_t)),
                 clip.sample_rate);
  }
  // Ids stay in step with load order even when OpenAL refused the buffer,
  // so a failed clip is silent rather than another clip playing in its place.
  buffers_.push_back(alGetError() == AL_NO_ERROR ? buffer : 0);
  return static_cast<SoundId>(buffers_.size() - 1);
}

SourceId OpenALDevice::create_source() {
  const SourceId id = sources_.add();
  if (al_sources_.size() < sources_.slot_count()) al_sources_.resize(sources_.slot_count(), 0);
  alGetError();
  ALuint s = 0;
  alGenSources(1, &s);
  // Out of voices: the source still exists for the game, it is just silent.
  al_sources_[static_cast<std::size_t>(id)] = alGetError() == AL_NO_ERROR ? s : 0;
  if (const ALuint made = al_sources_[static_cast<std::size_t>(id)]) {
    // Placed around the listener, not in the world: a pan is a direction.
    alSourcei(made, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(made, AL_POSITION, 0.0f, 0.0f, -1.0f);
  }
  return id;
}

void OpenALDevice::destroy_source(SourceId source) {
  if (!sources_.find(source)) return;
  ALuint& s = al_sources_[static_cast<std::size_t>(source)];
  if (s != 0) {
    alSourceStop(s);
    alDeleteSources(1, &s);
    // The destructor skips zeros, so clearing the entry keeps it from deleting this voice again.
    s = 0;
  }
  sources_.remove(source);
}

void OpenALDevice::set_clip(SourceId source, SoundId sound) {
  SourceState* st = sources_.find(source);
  if (!st) return;
  const bool known = sound >= 0 && static_cast<std::size_t>(sound) < buffers_.size();
  st->sound = known ? sound : kNoSound;
  st->playing = false;
  st->paused = false;
  if (const ALuint s = al_source(source)) {
    // OpenAL rejects a new buffer on a playing or paused voice, so the stop must come first.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER,
              known ? static_cast<ALint>(buffers_[static_cast<std::size_t>(sound)]) : 0);
  }
}

void OpenALDevice::play(SourceId source) {
  SourceState* st = sources_.find(source);
  if (!st || st->sound == kNoSound) return;
  st->playing = true;
  st->paused = false;
  const ALuint s = al_source(source);
  if (s == 0) return;
  if (held(*st)) {
    // Keep the voice where it is; it starts when the pitch comes back up.
    return;
  }
  // OpenAL itself resumes a paused voice and starts any other from the beginning.
  alSourcePlay(s);
}

void OpenALDevice::pause(SourceId source) {
  SourceState* st = sources_.find(source);
  // Asks is_playing() rather than the flag, so a one-shot that has just run out is not marked
  // paused.
  if (!st || !is_playing(source)) return;
  st->playing = false;
  st->paused = true;
  if (const ALuint s = al_source(source)) alSourcePause(s);
}

void OpenALDevice::stop(SourceId source) {
  SourceState* st = sources_.find(source);
  if (!st) return;
  st->playing = false;
  st->paused = false;
  if (const ALuint s = al_source(source)) alSourceStop(s);
}

bool OpenALDevice::is_playing(SourceId source) {
  SourceState* st = sources_.find(source);
  if (!st || !st->playing) return false;
  const ALuint s = al_source(source);
  // With no voice, or a held one, OpenAL's state says nothing about the game's request, so the
  // flag alone answers. A one-shot without a voice thus counts as playing until it is paused,
  // stopped or given a clip.
  if (s == 0 || held(*st)) return true;
  ALint state = AL_STOPPED;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  if (state == AL_STOPPED) st->playing = false;  // a one-shot that ran out
  return st->playing;
}

bool OpenALDevice::is_paused(SourceId source) {
  const SourceState* st = sources_.find(source);
  return st && st->paused;
}

void OpenALDevice::set_pitch(SourceId source, float pitch) {
  SourceState* st = sources_.find(source);
  if (!st) return;
  const bool was_held = held(*st);
  if (!was_held) is_playing(source);  // a one-shot that ended must not restart when released
  st->pitch = pitch;
  const ALuint s = al_source(source);
  if (s == 0) return;
  if (held(*st)) {
    // Pausing rather than stopping keeps the position for the release below.
    if (!was_held && st->playing) alSourcePause(s);
    return;
  }
  // Only the voice gets the clamped value: 20 plays at 16, while pitch() still returns 20.
  alSourcef(s, AL_PITCH, std::clamp(pitch, kMinPitch, kMaxPitch));
  // Resumes a voice paused above, or starts one that play() left waiting. A source the game itself
  // paused has playing false and stays paused.
  if (was_held && st->playing) alSourcePlay(s);
}

float OpenALDevice::pitch(SourceId source) const {
  const SourceState* st = sources_.find(source);
  return st ? st->pitch : 1.0f;
}

void OpenALDevice::set_loop(SourceId source, bool loop) {
  SourceState* st = sources_.find(source);
  if (!st) return;
  st->loop = loop;
  if (const ALuint s = al_source(source)) alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void OpenALDevice::set_gain(SourceId source, float gain) {
  SourceState* st = sources_.find(source);
  if (!st) return;
  st->gain = gain;
  if (const ALuint s = al_source(source)) alSourcef(s, AL_GAIN, std::max(gain, 0.0f));
}

float OpenALDevice::gain(SourceId source) const {
  const SourceState* st = sources_.find(source);
  return st ? st->gain : 1.0f;
}

void OpenALDevice::set_pan(SourceId source, float pan) {
  SourceState* st = sources_.find(source);
  if (!st) return;
  st->pan = std::clamp(pan, -1.0f, 1.0f);
  // On a unit circle in front of the listener: OpenAL Soft pans a mono
  // clip by its direction, at the same loudness wherever it stands.
  const float x = st->pan;
  if (const ALuint s = al_source(source))
    alSource3f(s, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
}

float OpenALDevice::pan(SourceId source) const {
  const SourceState* st = sources_.find(source);
  return st ? st->pan : 0.0f;
}

}  // namespace engine::audio
