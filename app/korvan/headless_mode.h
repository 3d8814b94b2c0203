#pragma once

namespace korvan {

struct AppCore;

// Headless: the real game on an offscreen surface (540x960 unless --width /
// --height) and a virtual clock at 60 frames per second, so a script plays
// the same way every time.

// The offscreen renderer and silent audio; false (said on stderr) when the
// renderer cannot be made.
bool setup_offscreen(AppCore& app);
// One frame of 1/60 s. A quit signal ends the run as the game's own quit
// does (the script runner stops on it too).
void headless_frame(AppCore& app);
// --headless: the scene of --scene, then --list-controls, the --script or
// --frames frames (600 unless given). Returns the exit code.
int run_headless(AppCore& app);
// The commands of --script on the running game (script.h); 2 for a script
// that cannot be read or fails.
int run_script_file(AppCore& app);
// --games-service: the achievements and the leaderboard on stdout; 0, or 5
// (one line) when the games server cannot be reached.
int print_games(AppCore& app);

}  // namespace korvan
