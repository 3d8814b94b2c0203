/*
 * Turns the command line into a korvan::Options and hands it to GameApp, whose run() gives the
 * exit code. Each flag is bound to a field or local before parsing, so parsing fills them in place
 * and an option not given keeps its default. The checks that CLI11 does not make follow the parse:
 * the seed's text, a negative frame count and options that depend on or exclude each other. Bad
 * usage prints one line on stderr and returns 2 before a GameApp exists.
 */
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>

#include "app/korvan/app_config.h"
#include "app/korvan/game_app.h"
#include "app/korvan/script.h"

// An exception that escapes ends the program with its message, as it should.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  // CLI11 keeps references into this object and into the locals below, so they must stay alive and
  // in place until the parse is done.
  korvan::Options o;
  // Named here, so the usage line says "korvan" wherever the program lies.
  CLI::App cli{"KORVAN - hold the centre of the arena for as long as you can", "korvan"};
  cli.set_version_flag("--version", std::string("korvan ") + KORVAN_VERSION,
                       "Print the version, then quit");
  cli.add_flag("--headless", o.headless,
               "Run without a window, on a virtual clock at 60 frames per second");
  cli.add_option("--script", o.script, "Headless: run the commands of FILE (see the README)");
  // The script language's commands close the help, from the runner's own table.
  cli.footer("\n" + korvan::script_usage());
  // Read as text: CLI11 takes "-1" for an unsigned number as its wrap-around.
  std::string seed;
  // Bound to the text, not to o.seed; the number is read and checked after the parse.
  cli.add_option("--seed", seed, "Seed the random numbers (0 to 2^64-1; repeatable runs)");
  std::string data_dir;
  cli.add_option("--data-dir", data_dir,
                 "Keep the game's data in DIR (default $XDG_DATA_HOME/korvan)");
  cli.add_flag("--dev", o.dev, "Turn the development keys on");
  cli.add_flag("--invulnerable", o.invulnerable, "With --dev: enemy bullets do not stop the run");
  cli.add_flag("--crowd", o.crowd,
               "With --dev: hold the arena at 200 enemies and 1,000 bullets (for measuring)");
  // A value outside the range, such as 3, fails the parse and so exits 2.
  cli.add_option("--scene", o.scene, "Start in scene N (0 splash, 1 menu, 2 game)")
      ->check(CLI::Range(0, 2));
  // The option is kept because o.frames starts at -1, and only its count tells that default from a
  // -1 typed by the user.
  auto* frames =
      cli.add_option("--frames", o.frames, "Headless without a script: run N frames, then quit");
  cli.add_flag("--no-draw", o.no_draw, "Headless: skip drawing (screenshots still draw)");
  cli.add_flag("--list-controls", o.list_controls,
               "Headless: print the scene's controls and objects by name");
  cli.add_flag("--fullscreen", o.fullscreen, "Start in fullscreen (F11 toggles)");
  cli.add_flag("--offline", o.offline, "Behave as if there were no network");
  cli.add_flag("--online", o.online, "Behave as if the network were reachable (scripted tests)");
  cli.add_flag("--mute", o.mute, "No sound");
  cli.add_option("--width", o.width, "Window or offscreen width in pixels");
  cli.add_option("--height", o.height, "Window or offscreen height in pixels");
  // The range is checked only on a value that was given, so the default 0 passes and still means
  // the display's refresh rate.
  cli.add_option("--fps", o.fps,
                 "Frames per second in the window and the replay viewer (default: the display's "
                 "refresh rate)")
      ->check(CLI::Range(korvan::kMinFps, korvan::kMaxFps));
  cli.add_flag("--show-fps", o.show_fps,
               "Show the frame time, its p99 and the drawing backend (F3 toggles it)");
  // Only these two spellings pass; without the flag the string stays empty, which leaves the
  // choice to the configuration or the machine.
  cli.add_option("--renderer", o.renderer,
                 "Window: draw with the GPU (SDL's renderer) or the CPU backend (default: the "
                 "CPU where the renderer on offer draws in software)")
      ->check(CLI::IsMember({"gpu", "cpu"}));
  cli.add_flag("--games-service", o.print_games,
               "Print the achievements and the leaderboard, then quit");
  cli.add_option("--database-url", o.database_url,
                 "Cloud database address (sqlite:FILE or a server URL)");
  cli.add_option("--games-url", o.games_url,
                 "Games service address (empty: the local store; a PostgreSQL server URL)");
  cli.add_option("--config", o.config_file, "Read the configuration from FILE");
  // Replays (docs/REPLAYS.md).
  cli.add_option("--replay", o.replay,
                 "Play the run recorded in FILE (window: Space pause, . or Right step, + - speed, "
                 "F fast-forward; headless: then run --script)");
  cli.add_option("--verify-replay", o.verify_replay,
                 "Re-simulate the run in FILE headless; exit 0 when it gives the score it claims, "
                 "1 when not, 2 for a bad file, 4 for another build's file");
  cli.add_flag("--any-build", o.any_build, "With --verify-replay: verify another build's file too");
  cli.add_flag("--any-setup", o.any_setup,
               "With --verify-replay: verify a run played in development mode (or with stored "
               "values no player has) too, instead of refusing it");
  // The field is an optional, so an expected score of 0 is told apart from no expectation at all.
  cli.add_option("--expect-score", o.expect_score,
                 "With --verify-replay: the score reported for the run, as the leaderboard keeps "
                 "it; a replay that gives another is a mismatch");
  cli.add_option("--expect-digest", o.expect_digest,
                 "With --verify-replay: the SHA-256 reported for the file; another is a mismatch");
  // CLI::Success derives from CLI::ParseError, so it must be caught first; otherwise --help and
  // --version would be reported as usage errors.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    // Prints the help or the version and returns 0.
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line naming what was wrong; usage errors exit 2, as korvan-cloud's do.
    std::cerr << "korvan: " << e.what() << " (korvan --help lists the flags)\n";
    return 2;
  }

  // "--frames -5" stops here, while leaving the flag out passes with the field at -1.
  if (frames->count() > 0 && o.frames < 0) {
    std::cerr << "korvan: --frames: " << o.frames << " is not a number of frames\n";
    return 2;
  }
  if (!seed.empty()) {
    std::uint64_t n = 0;
    // from_chars takes no sign for an unsigned type, so "-1" is an error, and 18446744073709551616
    // is out of range. "12x" reads 12 but stops at the x, which the comparison of end with the
    // text's end catches.
    const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), n);
    if (ec != std::errc() || end != seed.data() + seed.size()) {
      std::cerr << "korvan: --seed: " << seed
                << " is not a whole number from 0 to 18446744073709551615\n";
      return 2;
    }
    // Set only when a seed was given, so seed 0 is a real seed and not the same as none.
    o.seed = n;
  }
  // Refused rather than ignored, so nobody takes an ordinary run for an invulnerable one.
  if (o.invulnerable && !o.dev) {
    std::cerr << "--invulnerable is a development option: add --dev\n";
    return 2;
  }
  if (o.crowd && !o.dev) {
    std::cerr << "korvan: --crowd is a development option: add --dev\n";
    return 2;
  }
  // A replay plays back a recorded run, and a crowd held at fixed numbers would not be that run.
  if (o.crowd && (!o.replay.empty() || !o.verify_replay.empty())) {
    std::cerr << "korvan: --crowd plays a run of its own, not a replay\n";
    return 2;
  }
  // One plays the file and the other re-simulates it headless, so a single start can do only one
  // of them.
  if (!o.replay.empty() && !o.verify_replay.empty()) {
    std::cerr << "korvan: --replay and --verify-replay cannot be given together\n";
    return 2;
  }
  // Has to come before the move below, which hands the options over; o is not to be read after
  // that.
  o.data_dir = data_dir;  // empty: the product's default (resolve_settings)
  korvan::GameApp app(std::move(o), korvan::this_executable(argv[0]));
  return app.run();
}
