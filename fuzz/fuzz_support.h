#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/log.h"

// What every harness shares: a quiet log, a scratch folder of its own and a
// check that stops the run the way a sanitizer does, so libFuzzer keeps the
// input that broke it.
namespace fuzz_support {

// A disagreement found by a harness's own check: printed and aborted.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// Lines a parser logs about a bad input are expected; thousands of them a
// second would only slow the run down.
inline void quiet_log() {
  engine::set_log_sink([](engine::LogLevel, std::string_view) {});
}

// A fresh folder under the temporary folder for this process, removed at exit.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return path;
}

// Empties the scratch folder (files a run left, such as a file moved aside).
inline void clear_scratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratch(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

inline void write_file(const std::filesystem::path& file, const std::uint8_t* data,
                       std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::fuzz_support::fail(#cond, __FILE__, __LINE__))
