/*
 * Draws the games service's achievements and leaderboard screens and scrolls the achievements
 * list. Each frame update() takes any pending request and hands it to open(), which destroys the
 * previous overlay and builds a new one, so the lists show the service's data as it stood at
 * opening. build_achievements() records every header and item in rows_ with its distance from the
 * list's top. After that, scrolling creates no objects: read_scrolling() adds up the input,
 * scroll_by() clamps it, and place_rows() moves and hides the recorded rows. window_ is set for
 * the achievements screen alone, which keeps the leaderboard from scrolling.
 */
#include "game/frontend/games_screens.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "engine/core/number_text.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/frontend/gpgs_ids.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

using services::games::GamesService;
using services::games::Screen;

// Works on the unsigned magnitude and writes the sign separately, so that -5 gives "-0.05"; a
// signed division would lose the minus there, as -5 / 100 is 0. Adding 1 before negating and again
// afterwards keeps the lowest 64-bit value from overflowing, since its positive counterpart does
// not fit in the signed type.
std::string format_hundredths(std::int64_t hundredths) {
  char buf[32];
  const bool negative = hundredths < 0;
  const std::uint64_t v = negative ? static_cast<std::uint64_t>(-(hundredths + 1)) + 1
                                   : static_cast<std::uint64_t>(hundredths);
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(v / 100), static_cast<unsigned long long>(v % 100));
  return buf;
}

namespace {

using services::games::AchievementView;

// A leaderboard value (hundredths of a second) as the game writes every
// score: the survival time's own general form (13.1, 12.34, 15).
std::string score_text(std::int64_t hundredths) {
  // The division runs in double and the narrowing to float comes last. 1310 becomes 13.1 here,
  // where format_hundredths writes "13.10".
  return engine::format_general(static_cast<float>(static_cast<double>(hundredths) / 100.0));
}

// The card and the scrolled window in it, on the 1080x1920 canvas.
constexpr float kCardWidth = 980.0f;
// The window's height follows from this and the next two values: 1640 - 190 - 230 = 1220 units.
constexpr float kCardHeight = 1640.0f;
constexpr float kWindowTop = 190.0f;     // below the title
constexpr float kWindowBottom = 230.0f;  // above BACK
constexpr float kRowWidth = 900.0f;
constexpr float kHeaderHeight = 84.0f;
constexpr float kItemHeight = 124.0f;
constexpr float kStep = kItemHeight;        // one arrow press
constexpr float kHeldSpeed = 1400.0f;       // units a second while an arrow is held
constexpr float kWheelNotch = kItemHeight;  // one notch of the wheel

struct GroupRule {
  const char* title;
  // The list does not own its strings' array. The arrays behind kGroups last as long as kGroups
  // itself; a GroupRule that copied a list from a shorter-lived one would be left pointing at a
  // dead array.
  std::initializer_list<const char*> constants;  // in the order shown
};
const GroupRule kGroups[] = {
    {"KILLS",
     {"achievement_crime_commencer", "achievement_killing_spree", "achievement_annihilator",
      "achievement_exterminator__the_last_man_standing"}},
    {"SURVIVAL",
     {"achievement_survivor", "achievement_century", "achievement_insane_gamer",
      "achievement_god_level_candidate", "achievement_god_level"}},
    {"PLAY TIME",
     {"achievement_i_love_this_game", "achievement_addicted", "achievement_best_game_ever"}},
};

}  // namespace

// The groups hold pointers into `list`, so the caller must keep that vector alive and unchanged
// while it uses the result. `placed` marks what a group has taken, and OTHER collects the rest.
std::vector<AchievementGroup> group_achievements(const std::vector<AchievementView>& list) {
  std::vector<AchievementGroup> groups;
  std::vector<bool> placed(list.size(), false);
  for (const GroupRule& rule : kGroups) {
    AchievementGroup g{rule.title, {}};
    for (const char* constant : rule.constants) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        // The loop goes on after a match: entries sharing a constant all land in this group, in
        // list order. A constant the list lacks simply adds nothing.
        if (!placed[i] && list[i].constant == constant) {
          g.items.push_back(&list[i]);
          placed[i] = true;
        }
      }
    }
    if (!g.items.empty()) groups.push_back(std::move(g));
  }
  AchievementGroup other{"OTHER", {}};
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!placed[i]) other.items.push_back(&list[i]);
  if (!other.items.empty()) groups.push_back(std::move(other));
  return groups;
}

void GamesScreens::update() {
  auto* games = engine().service<GamesService>();
  if (!games) return;
  // Requests are taken before the overlay is tested, so one that arrives while a screen is open
  // replaces that screen.
  if (auto request = games->take_screen_request()) open(*request);
  if (!overlay_) return;
  auto& in = engine().input();
  if (in.pressed(engine::Key::Escape) || in.pad_pressed(engine::PadButton::Back) ||
      in.pad_pressed(engine::PadButton::East)) {
    close();
    return;
  }
  if (window_) read_scrolling();
}

// Wheel, arrows, stick and drag all add to one `move` in canvas units, where positive goes towards
// the list's end, and the rows are placed at most once a frame.
void GamesScreens::read_scrolling() {
  const engine::Input& in = engine().input();
  const float dt = engine().clock().unscaled_delta();
  float move = -in.wheel() * kWheelNotch;
  const bool up = in.held(engine::Key::Up) || in.pad_held(engine::PadButton::DpadUp);
  const bool down = in.held(engine::Key::Down) || in.pad_held(engine::PadButton::DpadDown);
  if (in.pressed(engine::Key::Up) || in.pad_pressed(engine::PadButton::DpadUp)) move -= kStep;
  if (in.pressed(engine::Key::Down) || in.pad_pressed(engine::PadButton::DpadDown)) move += kStep;
  // A held arrow repeats as a glide after a moment.
  held_for_ = up != down ? held_for_ + dt : 0.0f;
  // held_for_ grows only while exactly one direction is held; both together reset it. A press
  // therefore moves one step at once, then the glide starts after 0.35 s, at 60 frames a second
  // about 23 units a frame.
  if (held_for_ > 0.35f) move += (down ? 1.0f : -1.0f) * kHeldSpeed * dt;
  const float stick = in.pad_axis(engine::PadAxis::LeftY);
  if (std::abs(stick) > 0.35f) move += stick * kHeldSpeed * dt;

  // Dragging: a pointer that went down inside the window moves the list
  // with it until it is lifted.
  engine::GameObject* window = window_.get();
  const auto* e = window ? window->get<engine::UIElement>() : nullptr;
  if (e) {
    const engine::Rect r = engine().ui().pixel_rect(*e);
    // Pointer positions are in pixels and the scroll in canvas units, so drags are divided by the
    // scale: 30 pixels at scale 0.5 move the list 60 units. The lower limit prevents a division by
    // zero.
    const float scale = std::max(engine().ui().scale_of(*window), 1e-3f);
    for (const engine::PointerEvent& ev : in.pointer_events()) {
      const bool inside = ev.pixel.x >= r.x && ev.pixel.x <= r.x + r.w && ev.pixel.y >= r.y &&
                          ev.pixel.y <= r.y + r.h;
      // The first pointer to go down inside owns the drag; others are ignored until it lifts, and
      // it may leave the window meanwhile.
      if (ev.kind == engine::PointerEvent::Kind::Down && inside && !drag_pointer_) {
        drag_pointer_ = ev.pointer_id;
        drag_y_ = ev.pixel.y;
      } else if (drag_pointer_ && *drag_pointer_ == ev.pointer_id) {
        move -= (ev.pixel.y - drag_y_) / scale;
        // Updated even when the list is stopped at an end, so reversing the drag moves the list at
        // once rather than after the overshoot is undone.
        drag_y_ = ev.pixel.y;
        if (ev.kind == engine::PointerEvent::Kind::Up) drag_pointer_.reset();
      }
    }
  }
  if (move != 0.0f) scroll_by(move);
}

void GamesScreens::scroll_by(float units) {
  const float next = std::clamp(scroll_ + units, 0.0f, max_scroll());
  // At either end nothing changes, so the rows are not placed again. This is also why
  // build_achievements() calls place_rows() itself: the scroll is still 0 then.
  if (next == scroll_) return;
  scroll_ = next;
  place_rows();
}

void GamesScreens::place_rows() {
  // Rows wholly inside the window show; one cut by its edge waits until it
  // fits, so nothing is drawn over the title or BACK.
  for (Row& row : rows_) {
    engine::GameObject* o = row.object.get();
    if (!o) continue;
    const float top = row.top - scroll_;
    // The half unit at both edges absorbs float rounding, so a row lying exactly on an edge does
    // not vanish.
    const bool inside = top >= -0.5f && top + row.height <= window_height_ + 0.5f;
    o->set_active(inside);
    if (auto* e = o->get<engine::UIElement>()) e->anchored_position.y = -top;
  }
  if (engine::GameObject* thumb = thumb_.get()) {
    const float range = max_scroll();
    thumb->set_active(range > 0.0f);
    if (range > 0.0f) {
      auto* e = thumb->get<engine::UIElement>();
      // The thumb takes the share of the track that the window takes of the content, but at least
      // 80 units. With the twelve grouped achievements alone the content is 1872 units: the thumb
      // is about 795 long, the range is 652, and at scroll 326 the thumb sits about 212 below the
      // top. A positive range implies a positive content height, so neither division meets zero.
      const float length = std::max(80.0f, window_height_ * window_height_ / content_height_);
      e->size.y = length;
      e->anchored_position.y = -(window_height_ - length) * (scroll_ / range);
    }
  }
}

// Also runs at the start of open() with nothing showing, so it must accept empty references.
// Forgetting the drag pointer keeps a drag begun on one screen from moving the next.
void GamesScreens::close() {
  if (engine::GameObject* o = overlay_.get()) world().destroy(*o);
  overlay_ = {};
  window_ = {};
  thumb_ = {};
  rows_.clear();
  scroll_ = 0.0f;
  content_height_ = 0.0f;
  drag_pointer_.reset();
  current_.reset();
}

// Needs the service to exist: update() checks that before it calls open(), and nothing is checked
// again here.
void GamesScreens::build_achievements(engine::GameObject& card) {
  auto* games = engine().service<GamesService>();
  engine::World& w = world();
  window_height_ = kCardHeight - kWindowTop - kWindowBottom;
  engine::GameObject& window = ui_kit::node(
      w, card, "AchievementsWindow",
      {{0.5f, 1.0f}, {0, -kWindowTop}, {kCardWidth - 40, window_height_}, {0.5f, 1.0f}});
  window_ = window;
  // The scroll bar, along the window's right edge.
  engine::GameObject& track = ui_kit::node(
      w, window, "AchievementsTrack", {{1.0f, 1.0f}, {-6, 0}, {8, window_height_}, {1.0f, 1.0f}});
  auto& track_image = track.add<engine::Image>();
  track_image.color = palette::kIndicatorOff;
  track_image.look = engine::Image::Look::RoundedRect;
  track_image.corner = 4.0f;
  engine::GameObject& thumb =
      ui_kit::node(w, track, "AchievementsThumb", {{0.5f, 1.0f}, {0, 0}, {8, 80}, {0.5f, 1.0f}});
  auto& thumb_image = thumb.add<engine::Image>();
  thumb_image.color = palette::kButtonAccent;
  thumb_image.look = engine::Image::Look::RoundedRect;
  thumb_image.corner = 4.0f;
  thumb_ = thumb;

  // Kept in a local because the groups below point into it until the loop ends.
  const auto list = games->achievements();
  float y = 0.0f;
  int n = 0;
  for (const AchievementGroup& group : group_achievements(list)) {
    // Rows are centred 12 units left of the window's middle, so their right edge lies at 438 and
    // the scroll track, starting at 456, stays clear of them.
    engine::GameObject& header =
        ui_kit::node(w, window, "AchievementGroup" + std::to_string(rows_.size()),
                     {{0.5f, 1.0f}, {-12, -y}, {kRowWidth, kHeaderHeight}, {0.5f, 1.0f}});
    auto& caption = ui_kit::label(w, header, "AchievementGroupTitle",
                                  {{0.0f, 0.0f}, {20, 14}, {600, 44}, {0, 0}}, group.title, 34,
                                  palette::kTextDim, true);
    caption.align = engine::Text::Align::Left;
    engine::GameObject& rule =
        ui_kit::node(w, header, "AchievementGroupRule", {{0.5f, 0.0f}, {0, 6}, {kRowWidth, 3}});
    rule.add<engine::Image>().color = palette::kPanelEdge;
    rows_.push_back({engine::ObjectRef(header), y, kHeaderHeight});
    y += kHeaderHeight;
    for (const AchievementView* a : group.items) {
      const bool lit = a->unlocked;
      engine::GameObject& line =
          ui_kit::node(w, window, "Achievement" + std::to_string(n),
                       {{0.5f, 1.0f}, {-12, -y}, {kRowWidth, kItemHeight}, {0.5f, 1.0f}});
      auto& face = line.add<engine::Image>();
      // n counts across groups, so the alternating shade carries on past a header.
      face.color = engine::Color::hex(0x1A2550, n % 2 == 0 ? 0.9f : 0.5f);
      face.look = engine::Image::Look::RoundedRect;
      face.corner = 14.0f;
      // The texts end before the progress column, cut with "…" if longer.
      auto& title =
          ui_kit::label(w, line, "AchievementTitle", {{0.0f, 0.5f}, {24, 22}, {580, 44}, {0, 0.5f}},
                        a->title, 32, lit ? palette::kTurret : palette::kText, true);
      title.align = engine::Text::Align::Left;
      title.ellipsis = true;
      auto& description = ui_kit::label(
          w, line, "AchievementDescription", {{0.0f, 0.5f}, {24, -24}, {580, 36}, {0, 0.5f}},
          a->description, 25, lit ? palette::kText : palette::kTextDim);
      description.align = engine::Text::Align::Left;
      description.ellipsis = true;
      if (a->kind == services::games::AchievementKind::Incremental) {
        // A goal of zero steps counts as no progress instead of dividing by zero.
        const float done = a->steps_to_unlock > 0 ? static_cast<float>(a->steps) /
                                                        static_cast<float>(a->steps_to_unlock)
                                                  : 0.0f;
        auto& bar = ui_kit::node(w, line, "AchievementBar",
                                 {{1.0f, 0.5f}, {-28, -16}, {230, 20}, {1, 0.5f}});
        auto& bg = bar.add<engine::Image>();
        bg.color = palette::kIndicatorOff;
        bg.look = engine::Image::Look::RoundedRect;
        bg.corner = 10.0f;
        if (done > 0.0f) {
          // The fill is never narrower than 20, twice its corner radius, so its round ends keep
          // their shape: 1 of 100 steps would be 2.3 wide and is drawn as 20, while 25 of 100
          // gives 57.5. Progress past the goal stops at 230.
          auto& fillobj = ui_kit::node(
              w, bar, "AchievementBarFill",
              {{0.0f, 0.5f}, {0, 0}, {std::max(20.0f, 230 * std::min(done, 1.0f)), 20}, {0, 0.5f}});
          auto& fill_image = fillobj.add<engine::Image>();
          fill_image.color = lit ? palette::kButtonGood : palette::kButtonAccent;
          fill_image.look = engine::Image::Look::RoundedRect;
          fill_image.corner = 10.0f;
        }
        // -143 is the middle of the bar above: 28 from the edge plus half of 230. The count is
        // capped too, so 120 of 100 reads "100 / 100".
        ui_kit::label(w, line, "AchievementSteps", {{1.0f, 0.5f}, {-143, 20}, {230, 34}},
                      std::to_string(std::min(a->steps, a->steps_to_unlock)) + " / " +
                          std::to_string(a->steps_to_unlock),
                      26, lit ? palette::kButtonGood : palette::kTextDim, true);
      } else {
        ui_kit::label(w, line, "AchievementState", {{1.0f, 0.5f}, {-143, 0}, {230, 40}},
                      lit ? "UNLOCKED" : "LOCKED", 28,
                      lit ? palette::kButtonGood : palette::kTextDim, true);
      }
      // The recorded height leaves out the 8-unit gap, so a row still counts as fitting when only
      // its gap is cut off.
      rows_.push_back({engine::ObjectRef(line), y, kItemHeight});
      y += kItemHeight + 8.0f;
      ++n;
    }
    y += 12.0f;
  }
  // Must be set before place_rows(), which derives the scroll range and the thumb from it.
  content_height_ = y;
  place_rows();
}

void GamesScreens::open(Screen screen) {
  // Has to come first: the references and rows_ are about to be refilled, and the old overlay
  // could no longer be found to destroy.
  close();
  auto* games = engine().service<GamesService>();
  engine::World& w = world();
  using ui_kit::Place;
  engine::GameObject& root = ui_kit::canvas(w, "GamesScreen", 100);
  overlay_ = root;
  current_ = screen;
  ui_kit::fill(w, root, "GamesScreenBackground", engine::Color::hex(0x000000, 0.8f), true);
  // Opaque: the menu never shows through the list.
  engine::GameObject& card =
      ui_kit::panel(w, root, "GamesScreenPanel", {{0.5f, 0.5f}, {0, 0}, {kCardWidth, kCardHeight}},
                    engine::Color::hex(0x101834));
  const bool achievements = screen == Screen::Achievements;
  ui_kit::label(w, card, "GamesScreenTitle", {{0.5f, 1.0f}, {0, -95}, {900, 100}},
                achievements ? "AWARDS" : "RANKS", 64, palette::kText, true);
  auto& back = ui_kit::button(w, card, "GamesScreenBack", {{0.5f, 0.0f}, {0, 110}, {420, 130}},
                              "BACK", palette::kButton);
  back.on_click.push_back([this] { close(); });

  if (achievements) {
    build_achievements(card);
  } else {
    const auto rows = games->leaderboard(GPGSIds::leaderboard_best_of_the_best);
    float y = -220;
    int n = 0;
    bool unverified_shown = false;
    if (rows.empty()) {
      ui_kit::label(w, card, "LeaderboardEmpty", {{0.5f, 0.5f}, {0, 0}, {900, 60}}, "No scores yet",
                    40, palette::kTextDim);
    }
    for (const auto& r : rows) {
      // This list has no scroll window, so entries past the fifteenth are not drawn.
      if (n >= 15) break;
      engine::GameObject& line = ui_kit::node(w, card, "LeaderboardRow" + std::to_string(n),
                                              {{0.5f, 1.0f}, {0, y}, {900, 80}});
      ui_kit::label(w, line, "LeaderboardRank", {{0.0f, 0.5f}, {70, 0}, {120, 60}},
                    std::to_string(r.rank), 40, palette::kTextDim, true);
      auto& player = ui_kit::label(w, line, "LeaderboardPlayer",
                                   {{0.0f, 0.5f}, {160, 0}, {480, 60}, {0, 0.5f}}, r.player, 40,
                                   palette::kText);
      player.align = engine::Text::Align::Left;
      player.ellipsis = true;
      // A score no replay check stands behind (this machine's own) is marked.
      const bool verified = r.status == services::games::ScoreStatus::Verified;
      // Only drawn rows reach this line, so the footnote appears just when a starred score is on
      // the screen.
      unverified_shown = unverified_shown || !verified;
      ui_kit::label(w, line, "LeaderboardScore", {{1.0f, 0.5f}, {-40, 0}, {300, 60}, {1, 0.5f}},
                    score_text(r.score) + (verified ? " s" : " s*"), 40, palette::kTurret, true)
          .align = engine::Text::Align::Right;
      y -= 90;
      ++n;
    }
    if (unverified_shown)
      ui_kit::label(w, card, "LeaderboardUnverified", {{0.5f, 1.0f}, {0, -162}, {900, 34}},
                    "* unverified: kept on this machine", 28, palette::kTextDim);
  }
}
