#pragma once

// Running the built programs the way a player or a bot does, for the app's
// tests: on SDL's offscreen and silent drivers, in a folder of the test's,
// with what they print (both streams) read back afterwards.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace app_test {

struct RunResult {
  int exit_code;
  std::string output;
};

// `binary args` run in `cwd`, with `env` ("NAME=value ...") before it.
inline RunResult run_tool(const std::string& binary, const std::string& args,
                          const std::filesystem::path& cwd, const std::string& env = "") {
  const std::filesystem::path log = cwd / "tool.log";
  const std::string cmd = "cd '" + cwd.string() + "' && " + env +
                          "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + binary + "' " +
                          args + " > '" + log.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(log);
  std::stringstream printed;
  printed << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed.str()};
}

inline RunResult korvan(const std::string& args, const std::filesystem::path& cwd,
                        const std::string& env = "") {
  return run_tool(KORVAN_BINARY, args, cwd, env);
}

inline RunResult korvan_cloud(const std::string& args, const std::filesystem::path& cwd) {
  return run_tool(KORVAN_CLOUD_BINARY, args, cwd);
}

// A script of tests/app/scripts/.
inline std::filesystem::path script_file(const std::string& name) {
  return std::filesystem::path(KORVAN_TEST_SOURCE_DIR) / "app" / "scripts" / name;
}

inline nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

}  // namespace app_test
