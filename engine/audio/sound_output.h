#pragma once

namespace engine::audio {

// Whether a sound server or a sound card could be there. Without either,
// OpenAL's probing only fills the terminal with the sound libraries' own
// complaints before failing, so it is not asked. The desktop looks for a
// sound server and the kernel's cards; the browser asks for Web Audio.
bool sound_output_possible();

}  // namespace engine::audio
