// korvan-cloud: the flags are read here and the settings resolved exactly as
// the game resolves them (app/korvan/app_config.h); the commands are the
// cloud SDK's operator tool (services/cloud/operator_tool.h), each with its
// own arguments and --help.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "app/korvan/app_config.h"
#include "services/cloud/operator_tool.h"

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  korvan::SettingsFlags flags;
  std::string data_dir;
  CLI::App cli{"the operator's tool for KORVAN's cloud database", "korvan-cloud"};
  // The first word that is not one of these flags is the command; the rest
  // is the command's own (a key that starts with "-" goes after "--").
  cli.prefix_command();
  cli.set_help_flag();
  bool help = false;
  cli.add_flag("--help,-h", help, "list the commands");
  cli.set_version_flag("--version", std::string("korvan-cloud ") + KORVAN_VERSION);
  cli.add_option("--data-dir", data_dir, "the game's data folder");
  cli.add_option("--database-url", flags.database_url, "the cloud database's address");
  cli.add_option("--games-url", flags.games_url, "the games service's address");
  cli.add_option("--config", flags.config_file, "read the configuration from FILE");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --version
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "korvan-cloud: " << e.what() << " (korvan-cloud --help lists the commands)\n";
    return 2;
  }
  std::vector<std::string> command = cli.remaining();
  if (!command.empty() && command.front() == "--") command.erase(command.begin());
  if (help && command.empty()) {
    std::cout << services::cloud::operator_tool_usage();
    return 0;
  }
  if (help) command.emplace_back("--help");
  flags.data_dir = data_dir;

  const korvan::ResolvedSettings settings = korvan::resolve_settings(flags);
  if (settings.usage_error) {
    std::cerr << "korvan-cloud: " << *settings.usage_error
              << " (korvan-cloud --help lists the commands)\n";
    return 2;
  }
  // The game's program sits beside this one (verify runs it).
  return services::cloud::run_operator_tool(
      {settings.config.data_folder, settings.config.database_url, settings.config.games_url,
       korvan::this_executable(argv[0]).parent_path() / "korvan"},
      command, std::cout, std::cerr);
}
