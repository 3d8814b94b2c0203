/*
 * Turns a recorded run into bytes and back. On the way out, the chunk builders fill an Out buffer
 * and pass it to chunk(), which frames it with a length and CRC; write_replay joins the results
 * after file_start. On the way in, read_replay checks each chunk's bounds and CRC before a reader
 * decodes the payload through In. Writer and reader share no schema, so the two sides must handle
 * the same fields in the same order. Within a frames chunk both also track the previous frame
 * length and last pointer position, which start from zero in each chunk.
 */
#include "engine/replay/replay_format.h"

#include <sha2.h>

#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/std_compat.h"

namespace engine::replay {

namespace {

struct Vec2 {
  float x, y;
};

enum class ChunkKind : std::uint8_t { Header = 1, Frames = 2, Ending = 3 };
// Inside a frames chunk, beside the event types: a run of frames, a digest.
constexpr std::uint8_t kOpFrames = 0;
// Event types take 1 to 11 as their first byte, so 0, 12 and 13 are free for these records. A new
// event type must not reuse them, because read_frames tests for them before it tries an event.
constexpr std::uint8_t kOpDigest = 12;
// Frames of two lengths (a window's 16 and 17 ms): the first length, the
// other's difference, the count and a bit per frame (set: the other).
constexpr std::uint8_t kOpTwoLengths = 13;
// Below this count frames_chunk falls back to plain runs. At eight frames the bits fill exactly
// one byte.
constexpr std::size_t kMinTwoLengths = 8;
// A day of play at 60 frames per second: more is not a run.
constexpr std::uint64_t kMaxFrames = 24ull * 60 * 60 * 60;
// One hour, 216,000,000 ticks, which fits the 32-bit Frame::delta_ticks it is later cast to.
constexpr std::uint32_t kMaxDeltaTicks = 3600u * kTicksPerSecond;

class Out {
 public:
  std::vector<std::uint8_t> bytes;
  void u8(std::uint8_t v) { bytes.push_back(v); }
  // Seven bits per byte, lowest group first, with the top bit set while more follow: 300 becomes
  // 0xAC 0x02. Zero still takes one byte.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3. A plain varint of -1 would take ten bytes.
  void zigzag(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  // Shifting rather than copying memory makes the bytes little-endian on any host.
  void fixed(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Stores the bit pattern, so a value comes back exactly, negative zero included.
  void f32(float v) { fixed(engine::bit_cast<std::uint32_t>(v), 4); }
  void f64(double v) { fixed(engine::bit_cast<std::uint64_t>(v), 8); }
  void str(std::string_view s) {
    varint(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
};

// A reader whose failure sticks: fail() moves to the end, so later reads of a value also fail and
// give zero. Callers can therefore decode a whole group of fields and test ok() once. After a
// failure at_end() is true as well, so it proves nothing without ok().
class In {
 public:
  explicit In(std::span<const std::uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ >= b_.size(); }
  std::uint8_t u8() {
    if (pos_ >= b_.size()) return fail();
    return b_[pos_++];
  }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    // Ten groups of seven bits cover 64 bits; a tenth byte that still announces another one is a
    // failure.
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t c = u8();
      if (!ok_) return 0;
      v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) return v;
    }
    return fail();
  }
  std::int64_t zigzag() {
    const std::uint64_t v = varint();
    // Undoes Out::zigzag: 119 is odd, so 59 is flipped by -1 to give -60, while 120 gives 60.
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
  std::uint64_t fixed(int n) {
    // The whole width must be present before the first byte is taken, so a cut-off value fails
    // instead of coming back partly filled.
    if (b_.size() - pos_ < static_cast<std::size_t>(n) || pos_ > b_.size()) return fail();
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b_[pos_++]) << (8 * i);
    return v;
  }
  float f32() { return engine::bit_cast<float>(static_cast<std::uint32_t>(fixed(4))); }
  double f64() { return engine::bit_cast<double>(fixed(8)); }
  std::string str() {
    const std::uint64_t n = varint();
    // The length is compared with the bytes left before the string is built, so a damaged length
    // cannot ask for a huge allocation.
    if (!ok_ || n > b_.size() - pos_) {
      fail();
      return {};
    }
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  // Returns zero so that the readers above can fail and return in one statement.
  std::uint8_t fail() {
    ok_ = false;
    pos_ = b_.size();
    return 0;
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The length counts the payload only, while the CRC also covers the kind byte. A payload of 10
// bytes stores length 10, a CRC over 11 bytes, and takes 19 bytes in the file; read_replay relies
// on the same split.
std::vector<std::uint8_t> chunk(ChunkKind kind, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> body;
  body.reserve(payload.size() + 1);
  body.push_back(static_cast<std::uint8_t>(kind));
  body.insert(body.end(), payload.begin(), payload.end());
  Out out;
  out.fixed(payload.size(), 4);
  out.fixed(crc32(body), 4);
  out.bytes.insert(out.bytes.end(), body.begin(), body.end());
  return out.bytes;
}

// Pointer events: the kind byte's bit 4 says "where the last pointer event of
// the chunk was" (a release where the press was), bit 5 "whole pixels, as
// zigzag varints" (a mouse); otherwise two f32.
constexpr std::int32_t kSamePlace = 0x10, kWholePixels = 0x20;

// The range test comes first because converting an out-of-range float to an integer is undefined;
// NaN fails it too. Negative zero is refused since an integer would bring it back as positive
// zero.
bool whole(float v) {
  return v >= -1e6f && v <= 1e6f && static_cast<float>(static_cast<std::int32_t>(v)) == v &&
         !(v == 0.0f && std::signbit(v));
}

// Writes no length for the event, so get_event must consume exactly these fields; a mismatch would
// shift everything after it in the chunk.
void put_event(Out& o, const Event& e, Vec2& last_pointer) {
  o.u8(static_cast<std::uint8_t>(e.type));
  switch (e.type) {
    case Event::Type::Key:
    case Event::Type::PadButton:
      o.varint(static_cast<std::uint32_t>(e.a));
      o.u8(e.b ? 1 : 0);
      break;
    case Event::Type::PadAxis:
      o.varint(static_cast<std::uint32_t>(e.a));
      o.f32(e.x);
      break;
    case Event::Type::Pointer: {
      // Compares bits, not values: 0.0 and -0.0 are equal as floats, and treating them as the same
      // place would lose the sign.
      const bool same =
          engine::bit_cast<std::uint32_t>(e.x) == engine::bit_cast<std::uint32_t>(last_pointer.x) &&
          engine::bit_cast<std::uint32_t>(e.y) == engine::bit_cast<std::uint32_t>(last_pointer.y);
      const bool ints = !same && whole(e.x) && whole(e.y);
      // The flags sit above the low four bits, which are what get_event keeps as the pointer's
      // kind, so a kind has to stay below 16.
      o.varint(
          static_cast<std::uint32_t>(e.a | (same ? kSamePlace : 0) | (ints ? kWholePixels : 0)));
      o.varint(static_cast<std::uint32_t>(e.b));
      if (ints) {
        o.zigzag(static_cast<std::int32_t>(e.x));
        o.zigzag(static_cast<std::int32_t>(e.y));
      } else if (!same) {
        o.f32(e.x);
        o.f32(e.y);
      }
      // Updated for each pointer event, whichever form was written, as get_event does; otherwise a
      // later "same place" would resolve to a different point.
      last_pointer = {e.x, e.y};
      break;
    }
    case Event::Type::Text:
      o.str(e.text);
      break;
    case Event::Type::PadConnection:
      o.u8(e.b ? 1 : 0);
      o.str(e.text);
      break;
    case Event::Type::ReleaseAll:
      break;
    case Event::Type::Focus:
    case Event::Type::Pause:
      o.u8(e.b ? 1 : 0);
      break;
    case Event::Type::OutputSize:
      o.f32(e.x);
      o.f32(e.y);
      break;
    case Event::Type::External:
      o.varint(static_cast<std::uint32_t>(e.a));
      o.str(e.text);
      break;
  }
}

// A pointer's place in window pixels: finite, and within a screen's reach of
// the window (a pointer held while it leaves the window reads outside it).
bool pixel_ok(float v) {
  return v >= -1e6f && v <= 1e6f;
}
// A drawing size: finite, not negative, no larger than any display.
bool size_ok(float v) {
  return v >= 0.0f && v <= 65536.0f;
}

// Reads one event of type `op`; false when it is not one.
bool get_event(In& in, std::uint8_t op, Event& e, Vec2& last_pointer) {
  if (op < 1 || op > 11) return false;
  e = Event{};
  e.type = static_cast<Event::Type>(op);
  // Reads a varint with an upper limit. Past the limit it marks the reader failed, and the value
  // it still returns is discarded because get_event then ends in false.
  auto small = [&in](std::uint64_t limit) -> std::int32_t {
    const std::uint64_t v = in.varint();
    if (v > limit) in.fail();
    return static_cast<std::int32_t>(v);
  };
  switch (e.type) {
    case Event::Type::Key:
    case Event::Type::PadButton:
      e.a = small(0xFFFF);
      e.b = in.u8() != 0;
      break;
    case Event::Type::PadAxis:
      e.a = small(0xFF);
      e.x = in.f32();
      if (!(e.x >= -1.0f && e.x <= 1.0f)) in.fail();  // NaN too
      break;
    case Event::Type::Pointer: {
      const std::int32_t a = small(0xFF);
      e.a = a & 0x0F;
      e.b = small(0x7FFFFFFF);
      // Takes no coordinate bytes. The first pointer event of a chunk can use this form too, when
      // it lies at the starting point 0, 0.
      if (a & kSamePlace) {
        e.x = last_pointer.x;
        e.y = last_pointer.y;
      } else if (a & kWholePixels) {
        e.x = static_cast<float>(static_cast<std::int32_t>(in.zigzag()));
        e.y = static_cast<float>(static_cast<std::int32_t>(in.zigzag()));
      } else {
        e.x = in.f32();
        e.y = in.f32();
      }
      // Checked after the three forms join, so whole pixels obey the same range as floats.
      if (!pixel_ok(e.x) || !pixel_ok(e.y)) in.fail();
      last_pointer = {e.x, e.y};
      break;
    }
    case Event::Type::Text:
      e.text = in.str();
      break;
    case Event::Type::PadConnection:
      e.b = in.u8() != 0;
      e.text = in.str();
      break;
    case Event::Type::ReleaseAll:
      break;
    case Event::Type::Focus:
    case Event::Type::Pause:
      e.b = in.u8() != 0;
      break;
    case Event::Type::OutputSize:
      e.x = in.f32();
      e.y = in.f32();
      if (!size_ok(e.x) || !size_ok(e.y)) in.fail();
      break;
    case Event::Type::External:
      e.a = small(0xFFFF);
      e.text = in.str();
      break;
  }
  return in.ok();
}

// Reads in the order header_chunk writes. Bytes left over are refused as well, so a payload with a
// different set of fields does not pass as this one.
bool read_header(std::span<const std::uint8_t> payload, Header& h) {
  In in(payload);
  h.build = in.str();
  h.seed = in.fixed(8);
  h.start_ticks = in.varint();
  h.clock.real_time = in.f64();
  h.clock.game_time = in.f64();
  h.clock.fixed_time = in.f64();
  h.clock.time_scale = in.f32();
  h.clock.frame_count = in.varint();
  h.focused = in.u8() != 0;
  h.output_width = in.f32();
  h.output_height = in.f32();
  h.scene = static_cast<int>(in.varint() & 0xFFFF);
  h.setup = in.str();
  return in.ok() && in.at_end();
}

// What is impossible in a header that decoded, or nullptr: numbers a
// recorder never writes, which a playback must not take up.
const char* header_problem(const Header& h) {
  if (const char* clock = clock_state_problem(h.clock)) return clock;
  if (!size_ok(h.output_width) || !size_ok(h.output_height))
    return "the drawing size is out of range";
  return nullptr;
}

// Appends a frames chunk's frames and events to `r`; false (and nothing
// added) when the payload does not decode.
bool read_frames(std::span<const std::uint8_t> payload, Replay& r) {
  In in(payload);
  // Decoded into local lists first and appended to the replay only at the end, which is what
  // leaves it untouched when any record is bad.
  std::vector<Frame> frames;
  std::vector<Event> events;
  std::size_t pending_from = 0;  // events not yet given to a frame
  std::int64_t prev = 0;
  // Frame::first_event counts from the start of the whole replay, not of the chunk. With 40 events
  // already read, this chunk's third event has index 42.
  const std::size_t base_events = r.events.size();
  Vec2 last_pointer{0, 0};
  while (in.ok() && !in.at_end()) {
    const std::uint8_t op = in.u8();
    if (op == kOpFrames) {
      // Lengths are stored as the change from the previous frame's, so a run that keeps the same
      // length costs a single zero byte here.
      const std::int64_t delta = prev + in.zigzag();
      const std::uint64_t count = in.varint();
      // The count is limited before the loop allocates anything, and the limit covers earlier
      // chunks too. Subtracting from the maximum, rather than adding to the count, cannot overflow
      // on a huge count.
      if (!in.ok() || delta < 0 || delta > kMaxDeltaTicks || count == 0 ||
          count > kMaxFrames - r.frames.size() - frames.size())
        return false;
      prev = delta;
      for (std::uint64_t i = 0; i < count; ++i) {
        Frame f;
        f.delta_ticks = static_cast<std::uint32_t>(delta);
        f.first_event = static_cast<std::uint32_t>(base_events + pending_from);
        // The events read since the last frame record all belong to the run's first frame; the
        // others get none. That is why the writer starts a new run at a frame with events.
        f.event_count = i == 0 ? static_cast<std::uint32_t>(events.size() - pending_from) : 0;
        frames.push_back(f);
      }
      pending_from = events.size();
    } else if (op == kOpTwoLengths) {
      const std::int64_t base = prev + in.zigzag();
      const std::int64_t other = base + in.zigzag();
      const std::uint64_t count = in.varint();
      if (!in.ok() || base < 0 || base > kMaxDeltaTicks || other < 0 || other > kMaxDeltaTicks ||
          count == 0 || count > kMaxFrames - r.frames.size() - frames.size())
        return false;
      std::uint8_t bits = 0;
      for (std::uint64_t i = 0; i < count; ++i) {
        // A fresh byte of flags for every eight frames, lowest bit first: 10 frames read two
        // bytes.
        if (i % 8 == 0) bits = in.u8();
        if (!in.ok()) return false;
        Frame f;
        // Leaves prev at the last frame's length when the loop ends, which is the base the writer
        // uses for the next record.
        prev = (bits >> (i % 8)) & 1 ? other : base;
        f.delta_ticks = static_cast<std::uint32_t>(prev);
        f.first_event = static_cast<std::uint32_t>(base_events + pending_from);
        f.event_count = i == 0 ? static_cast<std::uint32_t>(events.size() - pending_from) : 0;
        frames.push_back(f);
      }
      pending_from = events.size();
    } else if (op == kOpDigest) {
      const auto d = static_cast<std::uint32_t>(in.fixed(4));
      // A digest belongs to the last frame decoded so far, so one that comes before any frame of
      // its own chunk is refused.
      if (!in.ok() || frames.empty()) return false;
      frames.back().digest = d;
    } else {
      Event e;
      if (!get_event(in, op, e, last_pointer)) return false;
      events.push_back(std::move(e));
    }
  }
  // Events after the last frame belong to no frame: a writer never leaves any.
  if (!in.ok() || pending_from != events.size()) return false;
  // Reached only when the whole payload decoded and no event is left without a frame.
  r.frames.insert(r.frames.end(), frames.begin(), frames.end());
  r.events.insert(r.events.end(), std::make_move_iterator(events.begin()),
                  std::make_move_iterator(events.end()));
  return true;
}

// Same order as ending_chunk, and like the header it must use up the payload exactly.
bool read_ending(std::span<const std::uint8_t> payload, Ending& e) {
  In in(payload);
  e.score = in.str();
  e.kills = static_cast<std::int32_t>(in.zigzag());
  e.frames = static_cast<std::uint32_t>(in.varint());
  e.name = in.str();
  e.how = in.u8();
  return in.ok() && in.at_end();
}

}  // namespace

// The common reflected CRC-32, as in zip and PNG: the text "123456789" gives 0xCBF43926 and empty
// input gives 0. The table is built once, on the first call.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  // libmd's SHA-256 (the one of the BSDs and of dpkg): small enough for the
  // browser build, where a whole crypto library would outweigh the game.
  std::uint8_t md[SHA256_DIGEST_LENGTH];
  SHA2_CTX ctx;
  SHA256Init(&ctx);
  SHA256Update(&ctx, bytes.data(), bytes.size());
  SHA256Final(md, &ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof md);
  for (std::size_t i = 0; i < sizeof md; ++i) {
    // High half first, so the byte 0x3F becomes "3f".
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 0xF]);
  }
  return out;
}

// The digest's frame index is hashed with it, so equal digests at other frames give another
// fingerprint. The build, the inputs and the ending's name and how are left out. Changing the
// order or encoding here changes the fingerprint of existing replays.
std::string run_fingerprint(const Replay& r) {
  Out o;
  o.fixed(r.header.seed, 8);
  for (std::size_t i = 0; i < r.frames.size(); ++i)
    if (r.frames[i].digest) {
      o.varint(i);
      o.fixed(*r.frames[i].digest, 4);
    }
  if (r.ending) {
    o.str(r.ending->score);
    o.zigzag(r.ending->kills);
    o.varint(r.ending->frames);
  }
  return sha256_hex(o.bytes);
}

// Five bytes in all; read_replay starts looking for chunks at offset 5.
std::vector<std::uint8_t> file_start() {
  std::vector<std::uint8_t> b(std::begin(kMagic), std::end(kMagic));
  b.push_back(kFormatVersion);
  return b;
}

// The field order is the format: a change here needs the same change in read_header.
std::vector<std::uint8_t> header_chunk(const Header& h) {
  Out o;
  o.str(h.build);
  o.fixed(h.seed, 8);
  o.varint(h.start_ticks);
  o.f64(h.clock.real_time);
  o.f64(h.clock.game_time);
  o.f64(h.clock.fixed_time);
  o.f32(h.clock.time_scale);
  o.varint(h.clock.frame_count);
  o.u8(h.focused ? 1 : 0);
  o.f32(h.output_width);
  o.f32(h.output_height);
  o.varint(static_cast<std::uint32_t>(h.scene));
  o.str(h.setup);
  return chunk(ChunkKind::Header, o.bytes);
}

// first_event indexes the whole event list even when `frames` is only a slice, so callers pass all
// the replay's events. A frame's events are written before the record that holds the frame, and
// the reader attaches them in that order.
std::vector<std::uint8_t> frames_chunk(std::span<const Frame> frames,
                                       std::span<const Event> events) {
  Out o;
  std::int64_t prev = 0;
  Vec2 last_pointer{0, 0};
  std::size_t i = 0;
  while (i < frames.size()) {
    const Frame& f = frames[i];
    for (std::uint32_t k = 0; k < f.event_count; ++k)
      put_event(o, events[f.first_event + k], last_pointer);
    // Frames of two lengths, without events or digests (but perhaps the
    // last), go in one run of bits when there are enough of them.
    {
      std::size_t j = i + 1;
      std::optional<std::uint32_t> other;
      if (!f.digest) {
        // Looks ahead while frames have no events and use at most two lengths. A frame with a
        // digest may close the run but not sit inside it, because the digest record applies to the
        // last frame before it.
        while (j < frames.size() && frames[j].event_count == 0) {
          const std::uint32_t d = frames[j].delta_ticks;
          if (d != f.delta_ticks) {
            if (!other) other = d;
            if (d != *other) break;
          }
          ++j;
          if (frames[j - 1].digest) break;
        }
      }
      // Example at a chunk's start: lengths 960, 1020, 960, 1020, 1020, 960, 960, 1020 store 960,
      // the difference 60, the count 8 and one byte with bits 1, 3, 4 and 7 set, 0x9A. Without a
      // second length the plain run below is used.
      if (other && j - i >= kMinTwoLengths) {
        o.u8(kOpTwoLengths);
        o.zigzag(static_cast<std::int64_t>(f.delta_ticks) - prev);
        o.zigzag(static_cast<std::int64_t>(*other) - f.delta_ticks);
        o.varint(j - i);
        std::uint8_t bits = 0;
        for (std::size_t k = i; k < j; ++k) {
          if (frames[k].delta_ticks != f.delta_ticks) bits |= 1u << ((k - i) % 8);
          // Flushes after each eighth frame and after the last, so a final partial byte has zeros
          // in its unused high bits.
          if ((k - i) % 8 == 7 || k + 1 == j) {
            o.u8(bits);
            bits = 0;
          }
        }
        // The next record's change counts from the run's last frame, which may have either length;
        // the reader keeps prev the same way.
        prev = frames[j - 1].delta_ticks;
        if (frames[j - 1].digest) {
          o.u8(kOpDigest);
          o.fixed(*frames[j - 1].digest, 4);
        }
        i = j;
        continue;
      }
    }
    // Frames after this one with the same length, no events and no digest
    // (except perhaps the last) go in the same run.
    std::size_t j = i + 1;
    // A frame with its own digest stays a run of one. Otherwise 120 equal frames of 1000 ticks
    // take four bytes: the op, two for the length and one for the count. A digest on the last adds
    // five.
    if (!f.digest) {
      while (j < frames.size() && frames[j].delta_ticks == f.delta_ticks &&
             frames[j].event_count == 0) {
        ++j;
        if (frames[j - 1].digest) break;
      }
    }
    o.u8(kOpFrames);
    o.zigzag(static_cast<std::int64_t>(f.delta_ticks) - prev);
    o.varint(j - i);
    prev = f.delta_ticks;
    if (frames[j - 1].digest) {
      o.u8(kOpDigest);
      o.fixed(*frames[j - 1].digest, 4);
    }
    i = j;
  }
  return chunk(ChunkKind::Frames, o.bytes);
}

std::vector<std::uint8_t> ending_chunk(const Ending& e) {
  Out o;
  o.str(e.score);
  o.zigzag(e.kills);
  o.varint(e.frames);
  o.str(e.name);
  o.u8(e.how);
  return chunk(ChunkKind::Ending, o.bytes);
}

// Needs frames_per_chunk to be at least 1, as it is the loop's step. 250 frames at 120 per chunk
// give chunks of 120, 120 and 10.
std::vector<std::uint8_t> write_replay(const Replay& r, std::uint32_t frames_per_chunk) {
  std::vector<std::uint8_t> out = file_start();
  auto append = [&out](const std::vector<std::uint8_t>& c) {
    out.insert(out.end(), c.begin(), c.end());
  };
  append(header_chunk(r.header));
  const std::span<const Frame> frames(r.frames);
  for (std::size_t i = 0; i < frames.size(); i += frames_per_chunk)
    append(frames_chunk(
        frames.subspan(i, std::min<std::size_t>(frames_per_chunk, frames.size() - i)), r.events));
  if (r.ending) append(ending_chunk(*r.ending));
  return out;
}

// Problems up to and including the header return an error and no replay. After the header they
// only set `torn` and stop, and the chunks decoded before that point are kept.
ReadResult read_replay(std::span<const std::uint8_t> bytes) {
  ReadResult result;
  // The size test also covers the version byte read next.
  if (bytes.size() < 5 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    result.error = "not a replay file";
    return result;
  }
  if (bytes[4] != kFormatVersion) {
    result.error = "replay format " + std::to_string(bytes[4]) + ", this build reads format " +
                   std::to_string(kFormatVersion);
    return result;
  }
  Replay r;
  std::size_t pos = 5;
  bool have_header = false;
  while (pos < bytes.size()) {
    // length, CRC, kind, payload; anything short or wrong ends the recording.
    if (bytes.size() - pos < 9) {
      r.torn = true;
      break;
    }
    In head(bytes.subspan(pos, 8));
    const std::uint64_t len = head.fixed(4);
    const auto crc = static_cast<std::uint32_t>(head.fixed(4));
    if (len > bytes.size() - pos - 9) {
      r.torn = true;
      break;
    }
    // One byte more than the length, since the CRC covers the kind as well; body[0] therefore
    // exists even for an empty payload.
    const auto body = bytes.subspan(pos + 8, len + 1);
    if (crc32(body) != crc) {
      r.torn = true;
      break;
    }
    const auto kind = static_cast<ChunkKind>(body[0]);
    const auto payload = body.subspan(1);
    pos += 9 + len;
    if (!have_header) {
      // The first chunk has to be a readable header. Leaving the loop here keeps have_header
      // false, which becomes the error after it.
      if (kind != ChunkKind::Header || !read_header(payload, r.header)) break;
      if (const char* problem = header_problem(r.header)) {
        result.error = std::string("the replay's header is impossible: ") + problem;
        return result;
      }
      have_header = true;
      continue;
    }
    bool ok = false;
    // The ending closes the recording: a chunk that follows it, like a second header or an unknown
    // kind, leaves ok false and marks the replay torn.
    if (kind == ChunkKind::Frames && !r.ending) {
      ok = read_frames(payload, r);
    } else if (kind == ChunkKind::Ending && !r.ending) {
      Ending e;
      ok = read_ending(payload, e);
      // Stored only once fully decoded, so a bad ending leaves the replay without one.
      if (ok) r.ending = std::move(e);
    }
    if (!ok) {
      // A chunk with a right checksum that does not decode was not written
      // by a recorder: the file is damaged from here.
      r.torn = true;
      break;
    }
  }
  // Also reached by a file that stops right after the version byte, or whose first chunk is cut
  // short or fails its CRC.
  if (!have_header) {
    result.error = "the replay's header is damaged";
    return result;
  }
  result.replay = std::move(r);
  return result;
}

}  // namespace engine::replay
