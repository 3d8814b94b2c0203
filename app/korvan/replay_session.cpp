#include "app/korvan/replay_session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/float_chars.h"
#include "engine/core/log.h"
#include "engine/core/plain_file.h"
#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/core/store_sync.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/replay/state_digest.h"
// Generated at build time (cmake/build_id.cmake), outside the source tree.
#include <korvan_build_id.h>

namespace korvan {

namespace rp = engine::replay;

const char* build_identity() {
  return KORVAN_BUILD_ID;
}

std::string write_setup(const RunSetup& s) {
  nlohmann::json j;
  j["hold_to_fire"] = s.hold_to_fire;
  j["pause_on_focus_loss"] = s.pause_on_focus_loss;
  j["dev"] = s.dev;
  j["invulnerable"] = s.invulnerable;
  j["keys"] = s.keys;
  j["pads"] = s.pads;
  j["dead_zone"] = s.dead_zone;
  j["prefs"] = s.prefs_json;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<RunSetup> read_setup(const std::string& text) {
  try {
    const auto j = nlohmann::json::parse(text);
    RunSetup s;
    s.hold_to_fire = j.at("hold_to_fire").get<bool>();
    s.pause_on_focus_loss = j.at("pause_on_focus_loss").get<bool>();
    s.dev = j.at("dev").get<bool>();
    s.invulnerable = j.at("invulnerable").get<bool>();
    s.keys = j.at("keys").get<std::map<std::string, std::vector<std::string>>>();
    s.prefs_json = j.at("prefs").get<std::string>();
    if (auto it = j.find("pads"); it != j.end())
      s.pads = it->get<std::map<std::string, std::vector<std::string>>>();
    if (auto it = j.find("dead_zone"); it != j.end()) {
      // A number; anything else (null for a value JSON cannot hold) is
      // kept as not-a-number for the rules to refuse.
      s.dead_zone = it->is_number() ? it->get<double>() : std::nan("");
    }
    return s;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Sorts the stored keys by type, because restore_prefs has to call the setter that fits each
// value.
std::string prefs_snapshot(const engine::Preferences& prefs) {
  nlohmann::json floats = nlohmann::json::object(), ints = nlohmann::json::object(),
                 texts = nlohmann::json::object();
  for (const auto& key : prefs.keys()) {
    // A key that kAll does not list is saved as text.
    auto kind = names::pref::Kind::Text;
    for (const auto& known : names::pref::kAll)
      if (known.name == key) kind = known.kind;
    switch (kind) {
      case names::pref::Kind::Float:
        floats[key] = prefs.get_float(key);
        break;
      case names::pref::Kind::Int:
        ints[key] = prefs.get_int(key);
        break;
      case names::pref::Kind::Text:
        texts[key] = prefs.get_string(key);
        break;
    }
  }
  nlohmann::json j{{"float", floats}, {"int", ints}, {"text", texts}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void restore_prefs(engine::Preferences& prefs, const std::string& snapshot) {
  const auto j = nlohmann::json::parse(snapshot, nullptr, false);
  if (!j.is_object()) return;
  auto each = [&j](const char* kind, auto&& fn) {
    auto it = j.find(kind);
    if (it == j.end() || !it->is_object()) return;
    for (const auto& [key, value] : it->items()) fn(key, value);
  };
  // Only what the store itself can hold: a finite 32-bit float, a 32-bit
  // integer (a file may say anything; the rest is left out).
  each("float", [&](const std::string& k, const nlohmann::json& v) {
    if (!v.is_number()) return;
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
      prefs.set_float(k, static_cast<float>(d));
  });
  each("int", [&](const std::string& k, const nlohmann::json& v) {
    if (!v.is_number_integer()) return;
    const bool fits = v.is_number_unsigned()
                          ? v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                          : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (fits) prefs.set_int(k, static_cast<std::int32_t>(v.get<std::int64_t>()));
  });
  each("text", [&](const std::string& k, const nlohmann::json& v) {
    if (v.is_string()) prefs.set_string(k, v.get<std::string>());
  });
}

// Reads the result from the live scene, so it must be called before another scene replaces it.
// Whatever is not found keeps its default in the outcome.
RunOutcome current_outcome(engine::Engine& e) {
  RunOutcome o;
  if (auto* label = e.world().find_by_name("ScoreText", true))
    if (auto* t = label->get<engine::Text>()) o.score = t->text;
  if (auto* ps = e.world().find_component<PlayerSpawner>(true)) {
    o.kills = ps->k1;
    if (ps->tt) o.name = ps->tt->text;
  }
  return o;
}

namespace {

constexpr const char* kIndexFile = "index.tsv";

// Tabs separate the fields of the index and line ends separate its entries, so neither may appear
// raw in a name. A tab is written as a backslash and a "t", and the backslash itself is doubled so
// that unescape can tell them apart.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      // Any other escaped character stands for itself, which also turns a doubled backslash back
      // into one. A lone backslash at the end of the text is kept by the branch below.
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// UTC time first, so names sort by start, then the low 32 bits of the seed as eight hex digits:
// seed 255 gives a name ending in "-000000ff.krpl".
std::string file_name_now(std::uint64_t seed) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  char tail[24];
  std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(seed & 0xFFFFFFFFu));
  return std::string("run-") + stamp + "-" + tail + ".krpl";
}

// The score label and a highscore row may write one score differently
// ("8.2" and "8.20"): the same in hundredths is the same score.
bool same_score(const std::string& a, const std::string& b) {
  auto hundredths = [](const std::string& s) -> std::optional<long long> {
    double v = 0;
    const auto [end, ec] = engine::read_float(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return std::llround(v * 100);
  };
  const auto x = hundredths(a), y = hundredths(b);
  return x && y ? *x == *y : a == b;
}

}  // namespace

std::vector<ReplayIndexEntry> read_replay_index(const std::filesystem::path& folder) {
  std::vector<ReplayIndexEntry> out;
  std::istringstream in(engine::read_plain_file(folder / kIndexFile).value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    if (fields.size() != 4) continue;
    out.push_back({unescape(fields[0]), unescape(fields[1]), unescape(fields[2]), fields[3]});
  }
  return out;
}

std::optional<ReplayIndexEntry> find_replay(const std::filesystem::path& folder,
                                            const std::string& score, const std::string& name) {
  // Later matches overwrite earlier ones, so the newest run with that score and name is returned.
  std::optional<ReplayIndexEntry> found;
  for (auto& e : read_replay_index(folder))
    if (same_score(e.score, score) && e.name == name) found = std::move(e);
  return found;
}

RunRecording::RunRecording(engine::Engine& engine, rp::TickTimeSource& time,
                           std::filesystem::path replays_folder, int game_scene,
                           std::uint64_t launch_seed, std::function<RunSetup()> setup)
    : engine_(engine),
      time_(time),
      folder_(std::move(replays_folder)),
      game_scene_(game_scene),
      launch_seed_(launch_seed),
      setup_(std::move(setup)) {}

RunRecording::~RunRecording() {
  if (engine_.input().feed_listener() == recorder_.get())
    engine_.input().set_feed_listener(nullptr);
  // A file still being finished completes before its writer's callback
  // could reach a queue that is going away; its news is not told.
  *alive_ = false;
  for (auto& weak : finishing_)
    if (auto r = weak.lock()) r->drain();
}

// Marks the end of the run when a load is requested from the game scene. The outcome is read now,
// while the scene still exists; `ending_` keeps a second load request from replacing it.
void RunRecording::load_begin(int index) {
  if (!recorder_ || engine_.scenes().current() != game_scene_ || ending_) return;
  // The frame that leaves the run is still running: its length is known
  // after it, so the ending is written then.
  outcome_ = current_outcome(engine_);
  how_ = index == game_scene_ ? RunEnd::Restarted : RunEnd::Left;
  ending_ = true;
  engine_.input().set_feed_listener(nullptr);
}

void RunRecording::build_begin(int index) {
  if (index != game_scene_) return;
  if (ending_) after_frame();  // a restart: the old run ends before the new one starts
  // Every run starts its random numbers afresh from a seed of its own, so a
  // run is played again from its replay alone: the first run of a launch
  // from the launch's seed (so --seed N plays the run it always played),
  // each later one from the launch's seed and its number.
  std::uint64_t seed = launch_seed_;
  if (runs_ > 0) {
    // SplitMix64 mixing on unsigned numbers, which wrap by definition: neighbouring run numbers
    // give unrelated seeds, while the same launch seed and run number give the same seed each
    // time.
    std::uint64_t z = launch_seed_ + 0x9E3779B97F4A7C15ull * runs_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    seed = z ^ (z >> 31);
  }
  ++runs_;
  engine_.random().seed(seed);
  // The error code form does not throw, so a folder that cannot be made does not stop the game
  // from starting the run.
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  // The header holds the state a playback has to start from, so it is filled after seeding and
  // before the run's first frame. play_replay restores it at the same point, the beginning of the
  // scene's build.
  rp::Header h;
  h.build = build_identity();
  h.seed = seed;
  h.start_ticks = time_.ticks();
  h.clock = engine_.clock().state();
  h.focused = engine_.has_focus();
  h.output_width = engine_.ui().output_size().x;
  h.output_height = engine_.ui().output_size().y;
  h.scene = index;
  h.setup = write_setup(setup_());
  // Nothing held carries into the run (the playback starts with nothing
  // held): a key or button held through the load is pressed again.
  engine_.input().set_feed_listener(nullptr);
  engine_.input().release_all();
  // The assignment destroys any earlier recorder, so the listener must already be detached, as it
  // is above.
  recorder_ = std::make_unique<rp::Recorder>(folder_ / file_name_now(seed), h);
  last_ticks_ = time_.ticks();
  built_in_frame_ = engine_.clock().frame_count();
  engine_.input().set_feed_listener(recorder_.get());
}

// Call it once after each engine frame. It stores the ticks passed since the last call: a clock
// going from 1000 to 1016 records a frame of 16.
void RunRecording::after_frame() {
  if (!recorder_) return;
  // The frame that built the run is not one of its frames.
  if (engine_.clock().frame_count() == built_in_frame_) return;
  const std::uint64_t now = time_.ticks();
  recorder_->frame(static_cast<std::uint32_t>(now - last_ticks_));
  last_ticks_ = now;
  // The leaving frame has been counted by now, so the ending's frame total includes it. No digest
  // is taken for it, since the run is over.
  if (ending_) {
    end_run(how_);
    return;
  }
  // The digest describes the state after the frame just stored, which is where play_replay
  // compares it.
  if (recorder_->frames() % rp::kDigestEvery == 0) recorder_->digest(run_state_digest(engine_));
}

void RunRecording::output_size(float width, float height) {
  if (recorder_ && !ending_) recorder_->output_size(width, height);
}

void RunRecording::external(ReplayOp op, const std::string& text) {
  if (recorder_ && !ending_) recorder_->external(static_cast<std::int32_t>(op), text);
}

void RunRecording::quit() {
  if (recorder_) {
    if (!ending_) {
      outcome_ = current_outcome(engine_);
      how_ = RunEnd::Quit;
    }
    end_run(how_);
  }
  // No frame follows to hear of the files still being finished: they are
  // waited for and told now.
  bool waited = false;
  for (auto& weak : finishing_)
    if (auto r = weak.lock()) {
      r->drain();
      waited = true;
    }
  if (waited) engine_.main_thread().drain();
}

void RunRecording::end_run(RunEnd how) {
  engine_.input().set_feed_listener(nullptr);
  rp::Ending e;
  e.score = outcome_.score;
  e.kills = outcome_.kills;
  e.frames = recorder_->frames();
  e.name = outcome_.name;
  e.how = static_cast<std::uint8_t>(how);
  auto result = std::make_shared<EndedRun>(
      EndedRun{recorder_->file(), {}, outcome_.score, outcome_.name, how, runs_, {}});
  std::shared_ptr<rp::Recorder> finishing(std::move(recorder_));
  ending_ = false;
  if (on_closed) on_closed(result->run);
  // The file's last chunk, its digest and its line in the index are the
  // writer's work, behind the frame: a slow disk never holds up the frame
  // that leaves the run (the quit waits for it, quit()).
  finishing_.erase(std::remove_if(finishing_.begin(), finishing_.end(),
                                  [](const auto& w) { return w.expired(); }),
                   finishing_.end());
  finishing_.push_back(finishing);
  // Behind the frame, the writer's callback holds the recorder and hands it
  // to the main thread with its news, so it is let go there, never on its
  // own writer's thread.
  rp::Recorder& recorder = *finishing;
  recorder.finish_behind(e, [result, keep = std::move(finishing), folder = folder_, alive = alive_,
                             queue = &engine_.main_thread(),
                             this](std::string sha256, std::vector<std::uint8_t>&& bytes) mutable {
    result->sha256 = std::move(sha256);
    result->bytes = std::move(bytes);
    if (!result->sha256.empty())
      (void)engine::append_plain_file(folder / kIndexFile,
                                      escape(result->score) + '\t' + escape(result->name) + '\t' +
                                          escape(result->file.filename().string()) + '\t' +
                                          result->sha256 + '\n');
    engine::note_store_written();  // the replay and its index line are in place
    queue->post([result, alive, kept = std::move(keep), this] {
      if (*alive) ended(*result);
    });
  });
}

void RunRecording::ended(const EndedRun& run) {
  if (!run.sha256.empty()) {
    last_file_ = run.file;
    last_digest_ = run.sha256;
  }
  // Told all the same when the file could not be written: the run's score
  // is still reported, without it.
  if (on_ended) on_ended(run);
}

RunScoreReports::~RunScoreReports() {
  // What never heard of its file goes without it.
  for (auto& [run, held] : closed_) send(std::move(held), nullptr);
  send(std::exchange(held_, {}), nullptr);
}

// Outside a run the report passes straight through. During one, a single report per leaderboard is
// held with the best score: 790 after 820 keeps 820, and both callers are told the result.
void RunScoreReports::report_score(std::int64_t score, std::string_view leaderboard_id,
                                   services::games::Completion done) {
  if (!run_open_ || !run_open_())
    return inner_.report_score(score, leaderboard_id, std::move(done));
  auto found = held_.find(leaderboard_id);
  if (found == held_.end())
    found = held_.emplace(std::string(leaderboard_id), Held{score, {}}).first;
  found->second.score = std::max(found->second.score, score);
  if (done) found->second.done.push_back(std::move(done));
}

void RunScoreReports::closed(std::uint32_t run) {
  if (!held_.empty()) closed_[run] = std::exchange(held_, {});
}

void RunScoreReports::ended(const RunRecording::EndedRun& run) {
  // A run not told closed (a caller of ended() alone) sends what is held.
  HeldReports held;
  if (auto found = closed_.find(run.run); found != closed_.end()) {
    held = std::move(found->second);
    closed_.erase(found);
  } else {
    held = std::exchange(held_, {});
  }
  if (held.empty()) return;
  services::games::ScoreAttachment attachment;
  if (!run.sha256.empty() && !run.bytes.empty()) {
    attachment.replay = run.bytes;
    attachment.build = build_identity();
    attachment.replay_digest = run.sha256;
  }
  send(std::move(held), attachment.replay_digest.empty() ? nullptr : &attachment);
}

void RunScoreReports::send(HeldReports&& held, const services::games::ScoreAttachment* attachment) {
  for (auto& [leaderboard, report] : held) {
    // One completion for the one report; each held caller hears of it.
    services::games::Completion done;
    if (!report.done.empty())
      done = [callers = std::move(report.done)](bool ok) {
        for (const auto& c : callers) c(ok);
      };
    if (attachment)
      inner_.report_score_with_replay(report.score, leaderboard, *attachment, std::move(done));
    else
      inner_.report_score(report.score, leaderboard, std::move(done));
  }
}

VerifyReport play_replay(const rp::Replay& replay, engine::Engine& engine, rp::TickTimeSource& time,
                         const PlaybackHooks& hooks) {
  ReplayPlayback playback(replay, engine, time, hooks);
  while (!playback.done()) {
    if (hooks.before_frame && !hooks.before_frame(playback.next_delta_ticks())) break;
    playback.step();
  }
  return playback.finish();
}

ReplayPlayback::ReplayPlayback(const rp::Replay& replay, engine::Engine& engine,
                               rp::TickTimeSource& time, PlaybackHooks hooks)
    : replay_(replay), engine_(engine), time_(time), hooks_(std::move(hooks)) {
  report_.build = replay.header.build;
  report_.torn = replay.torn;
  const auto setup = read_setup(replay.header.setup);
  if (!setup) {
    report_.status = VerifyReport::Status::BadFile;
    report_.line = "the replay's setup is damaged";
    return;
  }
  if (hooks_.apply_setup) hooks_.apply_setup(*setup);

  const int scene = replay.header.scene;
  auto& scenes = engine.scenes();
  previous_load_begin_ = scenes.on_load_begin;
  hooked_ = true;
  scenes.on_build_begin = [this](int) {
    if (started_) return;
    started_ = true;
    rp::restore_start(replay_.header, engine_, time_);
  };
  scenes.on_load_begin = [this, scene](int index) {
    if (started_ && !left_ && engine_.scenes().current() == scene) {
      left_ = current_outcome(engine_);
      left_at_ = report_.frames;
    }
    if (previous_load_begin_) previous_load_begin_(index);
  };
  scenes.load(scene);
  scenes.process(engine);

  player_.emplace(replay, engine, [this](std::int32_t kind, const std::string& text) {
    if (hooks_.external) hooks_.external(static_cast<ReplayOp>(kind), text);
  });
}

ReplayPlayback::~ReplayPlayback() {
  restore_scene_hooks();
}

void ReplayPlayback::restore_scene_hooks() {
  if (!hooked_) return;
  hooked_ = false;
  engine_.scenes().on_build_begin = nullptr;
  engine_.scenes().on_load_begin = previous_load_begin_;
}

std::uint32_t ReplayPlayback::next_delta_ticks() const {
  return replay_.frames[player_->next_frame()].delta_ticks;
}

void ReplayPlayback::step() {
  VerifyReport& r = report_;
  const rp::Frame& f = player_->feed_next();
  time_.advance_ticks(f.delta_ticks);
  // The frame that leaves the run counts before its load runs.
  ++r.frames;
  engine_.frame();
  if (f.digest) {
    ++r.digests_checked;
    if (run_state_digest(engine_) != *f.digest && !r.first_bad_digest_frame)
      r.first_bad_digest_frame = r.frames;
  }
  if (hooks_.after_frame) hooks_.after_frame();
}

VerifyReport ReplayPlayback::finish() {
  if (!player_) return report_;  // the setup was damaged
  restore_scene_hooks();
  VerifyReport& r = report_;

  const RunOutcome got = left_ ? *left_ : current_outcome(engine_);
  r.replayed_score = got.score;
  if (!player_->done()) {
    // Stopped by the viewer or a signal: nothing to judge.
    r.status = VerifyReport::Status::Unfinished;
    r.line = "stopped at frame " + std::to_string(r.frames) + " of " +
             std::to_string(replay_.frames.size()) + ", score " + got.score + " there";
    return r;
  }
  const std::string where =
      std::to_string(r.frames) + " frames, " + std::to_string(r.digests_checked) + " digests";
  if (!replay_.ending) {
    if (r.first_bad_digest_frame) {
      r.status = VerifyReport::Status::Mismatch;
      r.line = "mismatch: unfinished run, its state differs from frame " +
               std::to_string(*r.first_bad_digest_frame);
    } else {
      r.status = VerifyReport::Status::Unfinished;
      r.line = "unfinished run (no score claimed): plays to frame " + std::to_string(r.frames) +
               ", score " + got.score + " there (" + where + " matched)";
    }
    return r;
  }
  const rp::Ending& e = *replay_.ending;
  r.claimed_score = e.score;
  const bool left_expected = e.how != static_cast<std::uint8_t>(RunEnd::Quit);
  std::string why;
  if (r.first_bad_digest_frame)
    why = "the state differs from frame " + std::to_string(*r.first_bad_digest_frame);
  else if (got.score != e.score)
    why = "it replays to " + got.score;
  else if (got.kills != e.kills)
    why = "it replays to " + std::to_string(got.kills) + " kills, not " + std::to_string(e.kills);
  else if (r.frames != e.frames || left_expected != left_.has_value() ||
           (left_ && *left_at_ != e.frames))
    why = "the run does not end where it claims";
  if (why.empty()) {
    r.status = VerifyReport::Status::Verified;
    r.line = "verified: score " + e.score + " (" + where + ")";
  } else {
    r.status = VerifyReport::Status::Mismatch;
    r.line = "mismatch: claims " + e.score + ", but " + why;
  }
  return r;
}

int verify_exit_code(const VerifyReport& r) {
  switch (r.status) {
    case VerifyReport::Status::Verified:
    case VerifyReport::Status::Unfinished:
      return 0;
    case VerifyReport::Status::Mismatch:
    case VerifyReport::Status::Refused:
      return 1;
    case VerifyReport::Status::BadFile:
      return 2;
    case VerifyReport::Status::OtherBuild:
      return 4;
  }
  return 2;
}

}  // namespace korvan
