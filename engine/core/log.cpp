/*
 * Sends each line to the installed sink, or to stderr when there is none. One mutex guards both
 * the sink and its replacement, so lines from several threads arrive one at a time. LogCapture is
 * a sink that stores lines under its own mutex.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace engine {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

void write(LogLevel level, std::string_view line) {
  // The lock is held while the sink runs, so a sink must not log or call set_log_sink(): the mutex
  // is not recursive.
  std::lock_guard lock(sink_mutex());
  if (current_sink()) {
    current_sink()(level, line);
    return;
  }
  std::fprintf(stderr, "%s %.*s\n", level == LogLevel::Error ? "[error]" : "[info]",
               static_cast<int>(line.size()), line.data());
}

}  // namespace

void log_info(std::string_view line) {
  write(LogLevel::Info, line);
}
void log_error(std::string_view line) {
  write(LogLevel::Error, line);
}

LogSink set_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex());
  LogSink previous = std::move(current_sink());
  current_sink() = std::move(sink);
  return previous;
}

LogCapture::LogCapture() {
  previous_ = set_log_sink([this](LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() {
  // Puts back the sink found at construction, so nested captures must end in reverse order.
  set_log_sink(std::move(previous_));
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(std::string_view text) const {
  return count(text) > 0;
}

int LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_) {
    // Counts matching lines, not occurrences within a line.
    if (l.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace engine
