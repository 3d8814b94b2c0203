#include "engine/prefs/data_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(DataFolder, FollowsXdgThenHomeThenTheWorkingFolder) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/data", "/home/ann", "/data/aster"},
      {nullptr, "/home/ann", "/home/ann/.local/share/aster"},
      {"", "/home/ann", "/home/ann/.local/share/aster"},
      {"relative/dir", "/home/ann", "/home/ann/.local/share/aster"},  // XDG ignores relative paths
      {nullptr, nullptr, "./aster-data"},
      {"", "", "./aster-data"},
  };
  for (const auto& c : cases) {
    // Paths are compared as text, so none of these folders has to exist. The message swaps a null
    // for a word because streaming a null char pointer is undefined.
    EXPECT_EQ(engine::data_folder_from(c.xdg, c.home, "aster"), std::filesystem::path(c.folder))
        << (c.xdg ? c.xdg : "(null)") << " " << (c.home ? c.home : "(null)");
  }
}

// With neither variable usable, the name becomes part of a single folder name, ./aster-config, not
// a subfolder.
TEST(DataFolder, TheConfigFolderFollowsXdgThenHomeThenTheWorkingFolder) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/conf", "/home/ann", "/conf/aster"},
      {nullptr, "/home/ann", "/home/ann/.config/aster"},
      {"relative/dir", "/home/ann", "/home/ann/.config/aster"},
      {"", "", "./aster-config"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::config_folder_from(c.xdg, c.home, "aster"), std::filesystem::path(c.folder))
        << (c.xdg ? c.xdg : "(null)") << " " << (c.home ? c.home : "(null)");
  }
}

}  // namespace

namespace {

// Unlike the config test above, the last case passes null for both.
TEST(ConfigFolder, FollowsXdgThenHomeThenTheWorkingFolder) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/cfg", "/home/ann", "/cfg/aster"},
      {nullptr, "/home/ann", "/home/ann/.config/aster"},
      {"relative/dir", "/home/ann", "/home/ann/.config/aster"},
      {nullptr, nullptr, "./aster-config"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::config_folder_from(c.xdg, c.home, "aster"), std::filesystem::path(c.folder))
        << (c.xdg ? c.xdg : "(null)") << " " << (c.home ? c.home : "(null)");
  }
}

}  // namespace

namespace {

TEST(StateFolder, FollowsXdgThenHomeThenTheWorkingFolder) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/st", "/home/ann", "/st/aster"},
      {nullptr, "/home/ann", "/home/ann/.local/state/aster"},
      {"relative/dir", "/home/ann", "/home/ann/.local/state/aster"},
      {nullptr, nullptr, "./aster-state"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::state_folder_from(c.xdg, c.home, "aster"), std::filesystem::path(c.folder))
        << (c.xdg ? c.xdg : "(null)");
}

}  // namespace
