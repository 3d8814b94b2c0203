#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The files the game makes in its data folder, opened the safe way: never
// through a symbolic link (its target is not ours to write), never waiting
// on a FIFO and never reading a device; only a regular file is read or
// written. Anything else is refused, and so is a write the disk does not
// take: the first time for each file is one error line naming it and why
// (a caller that writes often is not a flood of them).

// The whole file, at most `most` bytes; nothing when it is missing or refused.
std::optional<std::string> read_plain_file(const std::filesystem::path& file,
                                           std::size_t most = std::size_t{1} << 24);
// Appends `text` (made when missing); false when refused or not all written.
bool append_plain_file(const std::filesystem::path& file, std::string_view text);
// Replaces the file's text (made when missing); false when refused or short.
bool write_plain_file(const std::filesystem::path& file, std::string_view text);
// Makes `file` anew with `text` and has it on the disk (fsync) before it
// returns. A name that is there already, as anything (a link included), is
// Taken and left alone; a file that cannot be made or fully written is
// Refused (said once, as above) and what was made of it removed.
enum class NewFile { Written, Taken, Refused };
NewFile create_plain_file(const std::filesystem::path& file, std::string_view text);
// Opens for writing from the start (made when missing, emptied): a file
// descriptor, or -1 when refused (said once, as above).
int open_plain_file_for_writing(const std::filesystem::path& file);

}  // namespace engine
