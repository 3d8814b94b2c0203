#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Tests draw offscreen and play into silence wherever they run; a caller
  // may still choose other drivers.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  // The programs under test never read the tester's own korvan.json.
  setenv("XDG_CONFIG_HOME", "/nonexistent/korvan-tests-config", 1);
  setenv("XDG_STATE_HOME", "/nonexistent/korvan-tests-state", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
