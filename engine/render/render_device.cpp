/*
 * Turns each drawing call into one request to the backend, filling a Shape or TextRun on the stack
 * and handing it straight over. What the calls share is `space_`: the backend is given it by
 * reference when made, and set_view, set_screen_space and the local transform calls only change
 * its fields, so a change affects the requests after it and nothing already drawn. The output size
 * inside it is a copy of the backend's, taken again wherever it may have changed. The factories
 * return a device only once it has a backend, which is why no method tests for one.
 */
#include "engine/render/render_device.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace engine::render {

// Each early return after the device is made drops it, and the destructor then undoes whatever was
// set up so far.
std::unique_ptr<RenderDevice> RenderDevice::create_window(const WindowOptions& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_error(std::string("No display: the game window cannot open (") + SDL_GetError() + ")");
    return nullptr;
  }
  // From here the destructor gives the video subsystem back.
  std::unique_ptr<RenderDevice> device(new RenderDevice());
  // Set only after the init succeeded, so the destructor never gives back a subsystem this device
  // did not take.
  device->owns_video_ = true;

  // Without a display SDL falls back to its offscreen or dummy driver: a
  // window there would show nobody anything, so it counts as no display
  // unless those drivers were asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  // A string_view cannot be built from a null pointer, so no driver becomes an empty name.
  const std::string_view name = driver ? driver : "";
  // Only the variable's presence is tested: with SDL_VIDEODRIVER=dummy set, the window is made as
  // usual.
  if ((name == "offscreen" || name == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    log_error("No display: the game window cannot open (no X11 or Wayland display found)");
    return nullptr;
  }

  Uint32 flags = SDL_WINDOW_SHOWN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int x = options.placed ? options.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  const int y = options.placed ? options.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  // Sizes below one pixel are raised to one, so a width of 0 asks for 1.
  device->window_.reset(SDL_CreateWindow(options.title.c_str(), x, y, std::max(options.width, 1),
                                         std::max(options.height, 1), flags));
  if (!device->window_) {
    log_error(std::string("No display: the game window cannot open (") + SDL_GetError() + ")");
    return nullptr;
  }
  // open_window_backend has already logged its reason when it returns null, so no second line is
  // written here.
  device->backend_ = open_window_backend(device->window_.get(), options, device->space_);
  if (!device->backend_) return nullptr;
  device->refresh_output_size();
  return device;
}

std::unique_ptr<RenderDevice> RenderDevice::create_offscreen(int width, int height,
                                                             Backend backend) {
  std::unique_ptr<RenderDevice> device(new RenderDevice());
  device->backend_ = make_offscreen_backend(backend, width, height, device->space_);
  if (!device->backend_) return nullptr;
  device->refresh_output_size();
  return device;
}

// The order matters: the backend draws into the window, and the window needs the video subsystem.
// Left to the members' own destruction, both would go only after SDL_QuitSubSystem had run.
RenderDevice::~RenderDevice() {
  backend_.reset();
  window_.reset();
  if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Vec2 RenderDevice::output_size() const {
  return backend_->output_size();
}

void RenderDevice::toggle_fullscreen() {
  if (!window_) return;
  SDL_SetWindowFullscreen(window_.get(), is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  refresh_output_size();
}

bool RenderDevice::is_fullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so this test holds for
  // either kind of fullscreen.
  return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void RenderDevice::resize_offscreen(int width, int height) {
  if (window_) return;
  backend_->resize(width, height);
  // The size is read back from the backend instead of taken from the arguments, so the mapping
  // follows the output there really is.
  refresh_output_size();
}

// Each frame starts in screen space with no local transform, whatever the last one left set. The
// view is kept, so pixel_to_world still answers with the last camera before set_view is called.
void RenderDevice::begin_frame(Color clear) {
  backend_->begin_frame(clear);
  refresh_output_size();
  space_.screen = true;
  space_.has_local = false;
}

void RenderDevice::present() {
  backend_->present();
}

// A local transform that is set stays in force across this call and set_screen_space.
void RenderDevice::set_view(const View2D& view) {
  space_.mapping.view = view;
  refresh_output_size();
  space_.screen = false;
}

void RenderDevice::set_screen_space() {
  refresh_output_size();
  space_.screen = true;
}

// Uses the last view set even while drawing is in screen space, and leaves the local transform
// out.
Vec2 RenderDevice::world_to_pixel(Vec2 world) const {
  return space_.mapping.world_to_pixel(world);
}

Vec2 RenderDevice::pixel_to_world(Vec2 pixel) const {
  return space_.mapping.pixel_to_world(pixel);
}

void RenderDevice::set_local_transform(const Transform2D& t) {
  space_.local = t;
  space_.has_local = true;
}

void RenderDevice::fill_circle(Vec2 center, float radius, Color color, int segments) {
  Shape s;
  s.kind = Shape::Kind::Circle;
  s.color = color;
  s.center = center;
  s.radius = radius;
  s.segments = segments;
  backend_->fill(s);
}

// The outer radius travels in `radius`, the field circles use too; only the inner one has a field
// of its own.
void RenderDevice::fill_ring(Vec2 center, float inner_radius, float outer_radius, Color color,
                             int segments) {
  Shape s;
  s.kind = Shape::Kind::Ring;
  s.color = color;
  s.center = center;
  s.radius = outer_radius;
  s.inner_radius = inner_radius;
  s.segments = segments;
  backend_->fill(s);
}

// The shape only views the caller's points, so they must stay alive until fill returns.
void RenderDevice::fill_polygon(std::span<const Vec2> convex_points, Color color) {
  Shape s;
  s.kind = Shape::Kind::Polygon;
  s.color = color;
  s.points = convex_points;
  backend_->fill(s);
}

void RenderDevice::fill_rect(Rect rect, Color color) {
  Shape s;
  s.kind = Shape::Kind::Rect;
  s.color = color;
  s.rect = rect;
  backend_->fill(s);
}

void RenderDevice::fill_rounded_rect(Rect rect, float radius, Color color) {
  Shape s;
  s.kind = Shape::Kind::RoundedRect;
  s.color = color;
  s.radius = radius;
  s.rect = rect;
  backend_->fill(s);
}

void RenderDevice::draw_line(Vec2 a, Vec2 b, float width, Color color) {
  Shape s;
  s.kind = Shape::Kind::Line;
  s.color = color;
  s.center = a;
  s.to = b;
  s.width = width;
  backend_->fill(s);
}

void RenderDevice::stroke_polyline(std::span<const Vec2> points, float width, Color color,
                                   bool closed) {
  Shape s;
  s.kind = Shape::Kind::Polyline;
  s.color = color;
  s.width = width;
  s.closed = closed;
  s.points = points;
  backend_->fill(s);
}

void RenderDevice::fill_triangles(std::span<const Vertex> triangles) {
  Shape s;
  s.kind = Shape::Kind::Triangles;
  s.color = Color::hex(0xFFFFFF);
  s.corners = triangles;
  backend_->fill(s);
}

void RenderDevice::glow_circle(Vec2 center, float radius, Color color) {
  backend_->glow(center, radius, color);
}

void RenderDevice::draw_text(std::string_view utf8, Vec2 pos, float pixel_size, Color color,
                             Align h, VAlign v, FontWeight weight) {
  // Filled by position, so the values must keep the order of TextRun's fields.
  backend_->draw_text({utf8, pos, pixel_size, color, h, v, weight});
}

Vec2 RenderDevice::measure_text(std::string_view utf8, float pixel_size, FontWeight weight) {
  return backend_->measure_text(utf8, pixel_size, weight);
}

std::string_view RenderDevice::fit_text(std::string_view utf8, float max_width, float pixel_size,
                                        FontWeight weight, Elide side) {
  return backend_->fit_text(utf8, max_width, pixel_size, weight, side);
}

bool RenderDevice::prepare_text(float pixel_size, FontWeight weight) {
  return backend_->prepare_text(pixel_size, weight, -1);
}

bool RenderDevice::prepare_text_step(float pixel_size, FontWeight weight, int glyphs) {
  // A negative count would mean the whole atlas at once to the backend, so -5 is passed on as 0.
  return backend_->prepare_text(pixel_size, weight, std::max(glyphs, 0));
}

bool RenderDevice::text_ready(float pixel_size, FontWeight weight) const {
  return backend_->text_ready(pixel_size, weight);
}

bool RenderDevice::prepare_glow() {
  return backend_->prepare(Preparation::Glow);
}

LocalTransform::LocalTransform(RenderDevice& device, const Transform2D& t)
    : device_(device), had_previous_(device.local_transform() != nullptr) {
  // Copied, because local_transform() points into the device's own space, which the next line
  // overwrites. The new transform replaces the old one and is not combined with it.
  if (had_previous_) previous_ = *device.local_transform();
  device_.set_local_transform(t);
}

// Scopes must end in reverse order, as nested blocks do: with B inside A, leaving B brings A back,
// and leaving A clears the transform if none was set before.
LocalTransform::~LocalTransform() {
  if (had_previous_) {
    device_.set_local_transform(previous_);
  } else {
    device_.clear_local_transform();
  }
}

}  // namespace engine::render
