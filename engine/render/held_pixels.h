#pragma once

#include <cstdint>

namespace engine::render {

// The rule that keeps held drawing's pixels alive. What the CPU backend
// draws is held (RowDrawing) and drawn at its next finish, pointing at
// pixels some cache owns: a kept glow, panel, text or piece of art. Each
// owner keeps a PixelsGeneration and bumps it whenever it frees or rewrites
// pixels it has handed out; held drawing keeps the generation it was given,
// and finishing checks, in debug builds, that it is still the owner's. So a
// cache that lets go of a picture while drawing still points at it fails
// there, by an assertion, instead of drawing freed memory. (Owners avoid
// it by having the held drawing finished first: see
// SdlBackend::flushed_renderer.)
class PixelsGeneration {
 public:
  std::uint64_t now() const { return value_; }
  // Pixels handed out before now may be gone.
  void bump() { ++value_; }

 private:
  std::uint64_t value_ = 0;
};

}  // namespace engine::render
