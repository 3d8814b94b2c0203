#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

// The engine's log: plain lines, information and error. Safe to call from any
// thread (the cloud SDK's completions log from its worker). Lines go to stderr
// unless a sink is installed; tests install a LogCapture.
void log_info(std::string_view line);
void log_error(std::string_view line);

using LogSink = std::function<void(LogLevel, std::string_view)>;
// Installs a sink for every later line; returns the previous one.
LogSink set_log_sink(LogSink sink);

// Records every line while alive (and still forwards nothing to stderr).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  std::vector<Line> lines() const;
  bool contains(std::string_view text) const;
  int count(std::string_view text) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  LogSink previous_;
};

}  // namespace engine
