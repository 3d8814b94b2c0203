#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"

namespace engine::replay {

// Real time in a replay counts in ticks of 1/60000 s: a 60 Hz frame is 1000
// ticks exactly, and a window's clock is read in whole milliseconds (60).
inline constexpr std::uint32_t kTicksPerSecond = 60000;
inline constexpr std::uint8_t kFormatVersion = 1;
inline constexpr char kMagic[4] = {'K', 'R', 'P', 'L'};
// A frame's state digest is written after every this many frames (a second
// at 60 frames per second).
inline constexpr std::uint32_t kDigestEvery = 60;

// Everything a run starts from.
struct Header {
  std::string build;              // the build that recorded it (the simulation's identity)
  std::uint64_t seed = 0;         // the random numbers' seed at the run's start
  std::uint64_t start_ticks = 0;  // real time, in ticks, when the run began
  ClockState clock;               // the clocks' sums when the run began
  bool focused = true;            // the application had the focus
  float output_width = 0, output_height = 0;  // the drawing size in pixels
  int scene = 0;                              // the scene the run plays in
  std::string setup;                          // the program's own: settings and stored values
};

// One thing fed to the game between two frames.
struct Event {
  enum class Type : std::uint8_t {
    Key = 1,            // a: key, b: down
    PadButton = 2,      // a: button, b: down
    PadAxis = 3,        // a: axis, x: value
    Pointer = 4,        // a: kind, b: pointer id, x, y: pixel
    Text = 5,           // text
    PadConnection = 6,  // b: connected, text: name
    ReleaseAll = 7,
    Focus = 8,        // b: focused
    Pause = 9,        // b: paused
    OutputSize = 10,  // x, y: width, height
    External = 11,    // a: the program's kind, text: its argument
  };
  Type type = Type::Key;
  std::int32_t a = 0, b = 0;
  float x = 0, y = 0;
  std::string text;
  bool operator==(const Event&) const = default;
};

struct Frame {
  std::uint32_t delta_ticks = 0;
  std::uint32_t first_event = 0;  // into Replay::events
  std::uint32_t event_count = 0;
  std::optional<std::uint32_t> digest;  // the state after this frame
};

// How the run ended, written when the game leaves it.
struct Ending {
  std::string score;  // the score as the game shows and saves it ("68.62")
  std::int32_t kills = 0;
  std::uint32_t frames = 0;  // frames played
  std::string name;          // the name typed at the end, if any
  std::uint8_t how = 0;      // the program's own: saved, left, restarted, quit
};

struct Replay {
  Header header;
  std::vector<Frame> frames;
  std::vector<Event> events;
  std::optional<Ending> ending;  // none: the run stopped without ending (a crash)
  bool torn = false;             // the file ends in a partly written chunk (ignored)
};

// Reading. A file that is not a replay, a newer format or a damaged header
// is an error; a damaged or partly written chunk after the header ends the
// recording there (`torn`), so a crash keeps what was played.
struct ReadResult {
  std::optional<Replay> replay;
  std::string error;  // one line, when there is no replay
};
ReadResult read_replay(std::span<const std::uint8_t> bytes);

// Writing: a file is the magic, the format version and chunks; each chunk is
// its payload's length and CRC-32 (4 bytes each, little-endian), a kind byte
// and the payload.
std::vector<std::uint8_t> file_start();
std::vector<std::uint8_t> header_chunk(const Header& h);
// The frames [first, first + count) of `frames` with their events; each chunk
// decodes on its own.
std::vector<std::uint8_t> frames_chunk(std::span<const Frame> frames,
                                       std::span<const Event> events);
std::vector<std::uint8_t> ending_chunk(const Ending& e);
// A whole file (for tests and tools that edit a replay).
std::vector<std::uint8_t> write_replay(const Replay& r, std::uint32_t frames_per_chunk = 120);

// The run a replay holds, whatever file carries it: the SHA-256 of its seed,
// every state digest with its frame and the ending's claims. A verified
// replay's digests are the simulation's, so a copy that changes the header
// or adds inputs that change nothing keeps it; another run cannot have it.
std::string run_fingerprint(const Replay& r);

std::uint32_t crc32(std::span<const std::uint8_t> bytes);
// SHA-256 of the bytes, as 64 lowercase hex digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace engine::replay
