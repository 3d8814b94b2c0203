/*
 * Queues the titles of unlocked achievements and shows them one at a time on a card at the top of
 * the scene. The games service's listener pushes titles into the queue. The scene's view, in its
 * per-frame update, runs the front title's clock on and copies title and opacity to the card.
 * Queue and clock live in the application-wide service, so a new scene's view picks up a toast
 * partway through. A generation number tells the view when the text has to be set again.
 */
#include "game/ui/achievement_toast.h"

#include <algorithm>
#include <utility>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/frontend/native_share.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"
#include "services/games/games_service.h"

namespace {

constexpr float kWidth = 900.0f;
constexpr float kHeight = 120.0f;
// A title longer than this takes the smaller size, so it stays on the card.
constexpr std::size_t kLongTitle = 24;
constexpr float kTitleSize = 44.0f;
constexpr float kLongTitleSize = 32.0f;
constexpr engine::Color kGold = palette::kLargeBullet;

}  // namespace

// The listener holds a raw pointer to this object, which is why copying is deleted and the
// destructor clears it. `games` must therefore outlive this object.
AchievementToasts::AchievementToasts(services::games::GamesService& games) : games_(&games) {
  games.set_unlock_listener(
      [this](const services::games::AchievementView& unlocked) { push(unlocked.title); });
}

AchievementToasts::~AchievementToasts() {
  if (games_) games_->set_unlock_listener({});
}

void AchievementToasts::push(std::string title) {
  // Only a push onto an empty queue starts the clock; otherwise the shown toast keeps its time and
  // the new title waits its turn.
  if (queue_.empty()) {
    shown_for_ = 0.0f;
    ++generation_;
  }
  queue_.push_back(std::move(title));
}

void AchievementToasts::advance(float real_seconds) {
  if (queue_.empty()) return;
  shown_for_ += std::max(real_seconds, 0.0f);
  // At most one toast retires per call and the excess time is dropped, so after a long frame the
  // next title still gets its full three seconds.
  if (shown_for_ < kShowSeconds) return;
  queue_.pop_front();
  shown_for_ = 0.0f;
  if (!queue_.empty()) ++generation_;
}

const std::string& AchievementToasts::title() const {
  static const std::string kNone;
  return queue_.empty() ? kNone : queue_.front();
}

float AchievementToasts::opacity() const {
  if (queue_.empty()) return 0.0f;
  const float in = shown_for_ / kFadeSeconds;
  // The smaller ramp wins: 0.125 s after the start, or before the end, gives 0.5, and between the
  // fades both exceed 1 and are clamped.
  const float out = (kShowSeconds - shown_for_) / kFadeSeconds;
  return std::clamp(std::min(in, out), 0.0f, 1.0f);
}

namespace {

void fade(engine::Text* t, engine::Color base, float alpha) {
  if (!t) return;
  // Starts again from the base colour each frame, so the alpha does not shrink cumulatively.
  t->color = base;
  t->color.a = base.a * alpha;
}

}  // namespace

void AchievementToastView::update() {
  AchievementToasts* toasts = engine().service<AchievementToasts>();
  engine::GameObject* card = toast.get();
  if (!toasts || !card) return;
  // Time runs on before the capture check, so a toast hidden by a share capture still uses up its
  // seconds.
  toasts->advance(engine().clock().unscaled_delta());
  const NativeShare* share = world().find_component<NativeShare>(true);
  if (!toasts->showing() || (share && share->capturing)) {
    if (card->active()) card->set_active(false);
    return;
  }
  if (!card->active()) card->set_active(true);
  bool menu_up = false;
  for (const engine::ObjectRef& menu : menus) {
    if (const engine::GameObject* m = menu.get(); m && m->active()) menu_up = true;
  }
  if (auto* place = card->get<engine::UIElement>())
    place->anchored_position.y = -(menu_up ? aside_top : top) - kHeight / 2;
  // The view starts at 0 and the first push makes the generation 1, so a fresh view sets the text
  // on its first shown frame.
  if (shown_generation_ != toasts->generation()) {
    shown_generation_ = toasts->generation();
    if (engine::Text* t = title.get()) {
      t->set_text(toasts->title());
      t->size = toasts->title().size() > kLongTitle ? kLongTitleSize : kTitleSize;
    }
  }
  // A fade in and out, the face a little less than fully opaque.
  const float a = toasts->opacity();
  if (engine::Image* f = face.get()) f->color.a = palette::kCard.a * a;
  if (engine::Image* i = icon.get()) i->color.a = a;
  fade(caption.get(), palette::kTextDim, a);
  fade(title.get(), palette::kText, a);
  fade(star.get(), palette::kBackground, a);
}

namespace achievement_toast {

AchievementToastView& build(engine::World& w, float top) {
  engine::GameObject& canvas = ui_kit::canvas(w, "ToastCanvas", 1000);
  engine::GameObject& card =
      ui_kit::panel(w, canvas, "AchievementToast",
                    {{0.5f, 1.0f}, {0, -top - kHeight / 2}, {kWidth, kHeight}}, palette::kCard);
  card.get<engine::UIElement>()->blocks_pointer = false;
  card.get<engine::Image>()->face = engine::Color::white();
  // The view sits on an object of its own, apart from the card that update() switches off and on.
  auto& view = w.create("AchievementToasts").add<AchievementToastView>();
  view.toast = card;
  view.face = *card.get<engine::Image>();
  // With both heights equal an open menu does not move the toast until the caller sets
  // `aside_top`.
  view.top = view.aside_top = top;

  engine::GameObject& badge =
      ui_kit::node(w, card, "AchievementToastIcon", {{0.0f, 0.5f}, {72, 0}, {90, 90}});
  auto& disc = badge.add<engine::Image>();
  disc.look = engine::Image::Look::Circle;
  disc.color = kGold;
  view.icon = disc;
  view.star = ui_kit::label(w, badge, "AchievementToastStar", {{0.5f, 0.5f}, {0, 2}, {90, 90}},
                            "\u2605", 56, palette::kBackground, true);

  constexpr float kTextLeft = 150.0f;
  // 900 - 150 - 30 leaves 720 units, so the centred pivot lies at x = 150 + 360 = 510.
  constexpr float kTextWidth = kWidth - kTextLeft - 30.0f;
  auto& caption = ui_kit::label(w, card, "AchievementToastCaption",
                                {{0.0f, 0.5f}, {kTextLeft + kTextWidth / 2, 30}, {kTextWidth, 40}},
                                "ACHIEVEMENT UNLOCKED", 30, palette::kTextDim);
  view.caption = caption;
  auto& title = ui_kit::label(w, card, "AchievementToastText",
                              {{0.0f, 0.5f}, {kTextLeft + kTextWidth / 2, -20}, {kTextWidth, 60}},
                              "", kTitleSize, palette::kText, true);
  view.title = title;
  caption.align = engine::Text::Align::Left;
  title.align = engine::Text::Align::Left;
  card.set_active(false);
  return view;
}

}  // namespace achievement_toast
