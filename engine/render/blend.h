#pragma once

#include <cstdint>

namespace engine::render {

// Blends `count` ARGB pixels of `source`, each by its own alpha, over `dest`:
// per channel (s * a + d * (255 - a)) / 255 with the division exact, alpha
// a + d * (255 - a) / 255. Works several pixels at a time where the CPU can.
void blend_span(const std::uint32_t* source, std::uint32_t* dest, int count);
// Blends `source` over `count` pixels of `dest`: the pixels blend_span
// gives for a span of that one pixel.
void blend_fill(std::uint32_t source, std::uint32_t* dest, int count);
// The same one pixel at a time (the reference the fast one must match).
void blend_span_one_by_one(const std::uint32_t* source, std::uint32_t* dest, int count);

// The registers a blend works in: blend_span and blend_fill take the widest
// the CPU has; the _with forms take the one given (which the CPU must have),
// so each can be held to the one-by-one reference on one machine.
enum class BlendWidth : std::uint8_t {
  kScalar,  // one pixel at a time
  kSse2,    // four
  kAvx2,    // eight
  kAvx512,  // sixteen (AVX-512BW)
};
bool cpu_has(BlendWidth width);
void blend_span_with(BlendWidth width, const std::uint32_t* source, std::uint32_t* dest, int count);
void blend_fill_with(BlendWidth width, std::uint32_t source, std::uint32_t* dest, int count);

}  // namespace engine::render
