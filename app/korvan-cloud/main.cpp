// korvan-cloud: the flags are read here and the settings resolved exactly as
// the game resolves them (app/korvan/app_config.h); the commands are the
// cloud SDK's operator tool.
#include <iostream>
#include <string>
#include <vector>

#include "app/korvan/app_config.h"
#include "services/cloud/operator_tool.h"

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  korvan::SettingsFlags flags;
  std::vector<std::string> command;
  const auto usage_error = [](const std::string& why) {
    std::cerr << "korvan-cloud: " << why << "\n" << services::cloud::operator_tool_usage();
    return 2;
  };
  // Flags come before the command, so the command's own arguments (a key
  // that starts with "--") are taken as they stand.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << services::cloud::operator_tool_usage();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "korvan-cloud " << KORVAN_VERSION << "\n";
      return 0;
    }
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg != "--data-dir" && arg != "--database-url" && arg != "--games-url" && arg != "--config")
      break;
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--data-dir")
      flags.data_dir = value;
    else if (arg == "--database-url")
      flags.database_url = value;
    else if (arg == "--games-url")
      flags.games_url = value;
    else
      flags.config_file = value;
  }
  for (; i < argc; ++i) command.emplace_back(argv[i]);

  const korvan::ResolvedSettings settings = korvan::resolve_settings(flags);
  if (settings.usage_error) return usage_error(*settings.usage_error);
  // The game's program sits beside this one (verify runs it).
  return services::cloud::run_operator_tool(
      {settings.config.data_folder, settings.config.database_url, settings.config.games_url,
       korvan::this_executable(argv[0]).parent_path() / "korvan"},
      command, std::cout, std::cerr);
}
