#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <string>

#include "engine/core/log.h"
#include "engine/render/window_pixels.h"

namespace engine::render {

namespace {

// The frame's pixels (ARGB, so B, G, R, A in memory) go up as they are into
// an RGBA texture; the shader swaps red and blue back. One triangle covers
// the canvas and each fragment fetches its own texel: no filtering, no
// blending, no depth.
constexpr const char* kVertexShader = R"(#version 300 es
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0,
                     0.0, 1.0);
}
)";
constexpr const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform highp int rows;
uniform sampler2D frame;
out vec4 colour;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  colour = vec4(texelFetch(frame, ivec2(at.x, rows - 1 - at.y), 0).bgr, 1.0);
}
)";

struct Shown {
  SDL_Surface* pixels = nullptr;  // drawn into by the CPU backend
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  GLuint program = 0;
  GLuint texture = 0;
  GLint rows_at = -1;
  int texture_w = 0;
  int texture_h = 0;
};

Shown& shown() {
  static Shown s;
  return s;
}

// The canvas SDL's window is (SDL's video driver always takes this one).
constexpr const char* kCanvas = "#canvas";

GLuint compile(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// The program and a texture to be sized at the first frame; again after the
// browser gives a lost context back.
bool make_gl_objects(Shown& s) {
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  s.program = glCreateProgram();
  glAttachShader(s.program, vs);
  glAttachShader(s.program, fs);
  glLinkProgram(s.program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    char why[512] = {};
    glGetProgramInfoLog(s.program, sizeof why, nullptr, why);
    log_error(std::string("The canvas's WebGL program failed: ") + why);
    return false;
  }
  glUseProgram(s.program);
  glUniform1i(glGetUniformLocation(s.program, "frame"), 0);
  s.rows_at = glGetUniformLocation(s.program, "rows");
  glGenTextures(1, &s.texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.texture);
  s.texture_w = s.texture_h = 0;
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // An empty vertex array: the triangle's corners come from gl_VertexID.
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  return true;
}

EM_BOOL context_restored(int, const void*, void*) {
  Shown& s = shown();
  emscripten_webgl_make_context_current(s.context);
  make_gl_objects(s);
  return EM_TRUE;
}

}  // namespace

bool open_window_pixels(SDL_Window*) {
  Shown& s = shown();
  if (s.context) return true;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;  // an opaque canvas composites for less
  attrs.depth = EM_FALSE;
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.preserveDrawingBuffer = EM_FALSE;
  attrs.enableExtensionsByDefault = EM_FALSE;
  s.context = emscripten_webgl_create_context(kCanvas, &attrs);
  if (s.context <= 0) {
    s.context = 0;
    log_info("The canvas gives no WebGL 2 context to show the CPU backend's frames");
    return false;
  }
  emscripten_webgl_make_context_current(s.context);
  if (!make_gl_objects(s)) {
    emscripten_webgl_destroy_context(s.context);
    s.context = 0;
    return false;
  }
  emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, context_restored);
  return true;
}

SDL_Surface* window_pixels(SDL_Window* window) {
  Shown& s = shown();
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  if (w <= 0 || h <= 0) return nullptr;
  if (!s.pixels || s.pixels->w != w || s.pixels->h != h) {
    SDL_FreeSurface(s.pixels);
    s.pixels = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  return s.pixels;
}

void show_window_pixels(SDL_Window*) {
  Shown& s = shown();
  if (!s.pixels || !s.context) return;
  const int w = s.pixels->w, h = s.pixels->h;
  if (s.texture_w != w || s.texture_h != h) {
    // Immutable storage at the new size; the old texture's goes with it.
    glDeleteTextures(1, &s.texture);
    glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glViewport(0, 0, w, h);
    glUniform1i(s.rows_at, h);
    s.texture_w = w;
    s.texture_h = h;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, s.pixels->pitch / 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s.pixels->pixels);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace engine::render
