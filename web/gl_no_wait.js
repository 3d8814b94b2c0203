// Linked into the browser build (cmake/web.cmake): WebGL calls that would
// wait inside a frame for the GPU's answer, answered without asking.
//
// SDL's renderer checks a framebuffer's completeness each time it switches
// to drawing into a texture. The answer comes back from the GPU process only
// after everything queued before it is drawn: at a phone's pixel ratio on a
// software GPU that is tens of milliseconds, many times a second. The
// framebuffers it asks about hold one RGBA8 texture that SDL has just made
// or bound (a failed texture is reported when it is made), and such a
// framebuffer is always complete.
mergeInto(LibraryManager.library, {
  glCheckFramebufferStatus__sig: "ii",
  glCheckFramebufferStatus: function (target) {
    return 0x8CD5; // FRAMEBUFFER_COMPLETE
  },
  // The name SDL finds it by (SDL_GL_GetProcAddress).
  emscripten_glCheckFramebufferStatus__sig: "ii",
  emscripten_glCheckFramebufferStatus: function (target) {
    return 0x8CD5;
  },
});
