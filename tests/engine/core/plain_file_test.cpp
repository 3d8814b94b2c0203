// The data folder's own files as a player (or another program) may leave
// them: only a regular file is read or written, a link is never followed,
// a FIFO never waited on, and each refusal is said once.
#include "engine/core/plain_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Reads through a plain ifstream and not through the functions under test, so a content check does
// not lean on the code it is checking. A file that cannot be opened gives an empty string.
std::string text_of(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PlainFile, OnlyARegularFileIsReadOrWrittenAndEachRefusalIsOneLine) {
  testing_support::TempFolder dir;
  const fs::path file = dir.path / "lines.txt";
  EXPECT_FALSE(engine::read_plain_file(file)) << "missing is nothing, quietly";
  // The first append creates the missing file and the second adds after it, which the read of
  // "a\nb\n" below confirms.
  EXPECT_TRUE(engine::append_plain_file(file, "a\n"));
  EXPECT_TRUE(engine::append_plain_file(file, "b\n"));
  EXPECT_EQ(engine::read_plain_file(file).value_or(""), "a\nb\n");
  // Writing replaces the whole content: neither "a" nor "b" is left.
  EXPECT_TRUE(engine::write_plain_file(file, "c\n"));
  EXPECT_EQ(text_of(file), "c\n");
  // The file holds two bytes, "c\n", so a limit of 1 cuts off the newline and still counts as a
  // successful read.
  EXPECT_EQ(engine::read_plain_file(file, 1).value_or(""), "c") << "at most what is asked";

  std::ofstream(dir.path / "victim.txt") << "not ours\n";
  fs::create_symlink(dir.path / "victim.txt", dir.path / "link.txt");
  ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder");
  struct Case {
    fs::path path;
    const char* why;
  } cases[] = {
      {dir.path / "link.txt", "it is a symbolic link"},
      {dir.path / "fifo", "it is a FIFO"},
      {dir.path / "folder", "it is a folder"},
      {"/dev/null", "it is a device"},
  };
  for (const auto& c : cases) {
    // A new capture for each path, so the count covers just the three refusals below: append,
    // write and read of one path together log its reason once.
    engine::LogCapture log;
    EXPECT_FALSE(engine::append_plain_file(c.path, "x\n")) << c.path;
    EXPECT_FALSE(engine::write_plain_file(c.path, "x\n")) << c.path;
    EXPECT_FALSE(engine::read_plain_file(c.path)) << c.path;
    EXPECT_EQ(log.count(c.why), 1) << c.path << ": said once, however often it is tried";
  }
  // Had the append or the write to link.txt followed the link, the text here would have changed.
  EXPECT_EQ(text_of(dir.path / "victim.txt"), "not ours\n");
}

TEST(PlainFile, ANewFileNeverTakesANameThatIsThere) {
  testing_support::TempFolder dir;
  const fs::path fresh = dir.path / "kept.json";
  EXPECT_EQ(engine::create_plain_file(fresh, "old table"), engine::NewFile::Written);
  EXPECT_EQ(text_of(fresh), "old table");
  // A second create reports Taken and leaves the first content, unlike write_plain_file, which
  // replaces it.
  EXPECT_EQ(engine::create_plain_file(fresh, "other"), engine::NewFile::Taken);
  EXPECT_EQ(text_of(fresh), "old table");

  std::ofstream(dir.path / "victim.txt") << "not ours\n";
  fs::create_symlink(dir.path / "victim.txt", dir.path / "link.json");
  // The target does not exist, so a create that followed this link would make "nowhere".
  fs::create_symlink(dir.path / "nowhere", dir.path / "dangling.json");
  EXPECT_EQ(engine::create_plain_file(dir.path / "link.json", "x"), engine::NewFile::Taken);
  EXPECT_EQ(engine::create_plain_file(dir.path / "dangling.json", "x"), engine::NewFile::Taken);
  EXPECT_EQ(text_of(dir.path / "victim.txt"), "not ours\n");
  EXPECT_FALSE(fs::exists(dir.path / "nowhere")) << "a dangling link is not followed either";

  engine::LogCapture log;
  // The parent folder "gone" is missing, so no name is in the way: the answer is Refused and not
  // Taken, with one log line.
  EXPECT_EQ(engine::create_plain_file(dir.path / "gone" / "kept.json", "x"),
            engine::NewFile::Refused);
  EXPECT_EQ(log.count("Skipped"), 1);
}

}  // namespace
