#pragma once

#include <filesystem>
#include <string>

namespace engine {

// What the game asks of the application and its device.
class Application {
 public:
  virtual ~Application() = default;
  virtual void quit() = 0;
  virtual bool quit_requested() const = 0;
  virtual std::filesystem::path data_folder() const = 0;
  virtual bool open_url(const std::string& url) = 0;
  virtual bool internet_reachable() const = 0;
};

}  // namespace engine
