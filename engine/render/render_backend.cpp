#include "engine/render/render_backend.h"

#include "engine/render/cpu_backend.h"

namespace engine::render {

namespace {

// SDL's renderer draws it all: a GPU's in a window, the software one
// offscreen.
class GpuBackend final : public RenderBackend {
 public:
  Backend kind() const override { return Backend::Gpu; }
  void set_output(SDL_Surface*, SDL_Renderer* renderer) override { renderer_ = renderer; }
  bool takes_pieces() const override { return false; }
  bool blend(const std::uint32_t*, const int*, const int*, const SDL_Rect&,
             const PixelsGeneration&) override {
    return false;
  }
  bool fill(std::span<const Vec2>, std::uint32_t) override { return false; }
  bool glow(const GlowCache::AlphaTable&, const PixelsGeneration&, std::uint32_t,
            const SDL_Rect&) override {
    return false;
  }
  bool ripples_output() const override { return false; }
  bool prepare_ripple() override { return false; }
  bool ripple(const RippleWave&) override { return false; }
  void flush() override {}
  void present(SDL_Window*) override {
    if (renderer_) SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace

std::unique_ptr<RenderBackend> make_backend(Backend kind) {
  if (kind == Backend::Cpu) return std::make_unique<CpuBackend>();
  return std::make_unique<GpuBackend>();
}

}  // namespace engine::render
