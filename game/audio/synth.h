#pragma once

#include "engine/audio/clip.h"

// The game's sounds, synthesised at start-up as mono 16-bit PCM at 44100 Hz.
// Each is the same every run (fixed seeds), so a test can pin them down.
namespace synth {

using engine::audio::Clip;

inline constexpr int kSynthRate = 44100;

// A short crunchy noise burst over a falling tone: a bullet hitting the turret.
Clip make_hit_clip();
// A rising arpeggio with a ringing top note: the turret comes back.
Clip make_revive_clip();
// A short laser "pew".
Clip make_shot_clip();
// A calm 10 s loop (bass, pad, soft arpeggio) whose end runs into its start
// without a click; play it with looping on.
Clip make_music_loop();

}  // namespace synth
