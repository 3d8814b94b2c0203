#pragma once

// What the browser build's C++ library (Emscripten 3.1.6's libc++) does not
// have yet, under our own names: engine::bit_cast and the coroutine types in
// engine::coro. The desktop build's are the standard ones themselves.
#include <bit>
#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
#define KORVAN_CORO_NS std
#else
// clang looks its coroutine traits up here when <coroutine> is missing.
#include <experimental/coroutine>
#define KORVAN_CORO_NS std::experimental
#endif

namespace engine {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <typename To, typename From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

namespace coro {
template <typename Promise = void>
using handle = KORVAN_CORO_NS::coroutine_handle<Promise>;
using suspend_always = KORVAN_CORO_NS::suspend_always;
using suspend_never = KORVAN_CORO_NS::suspend_never;
}  // namespace coro

}  // namespace engine

#undef KORVAN_CORO_NS
