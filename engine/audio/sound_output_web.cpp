#include <emscripten.h>

#include "engine/audio/sound_output.h"

namespace engine::audio {

// Emscripten's OpenAL plays through Web Audio. A page may start its audio
// only after a tap or a key; the page's own start button is that gesture,
// and a browser without Web Audio plays the game silently.
bool sound_output_possible() {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return EM_ASM_INT({
           return (typeof AudioContext != 'undefined' || typeof webkitAudioContext != 'undefined')
                      ? 1
                      : 0;
         }) != 0;
}

}  // namespace engine::audio
