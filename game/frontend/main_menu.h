#pragma once

// The main menu around the play control: the drifting blobs, the rating
// prompt, the options panel and the link controls.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/routine.h"
#include "engine/platform/application.h"

namespace engine {
class Animator;
class Text;
}  // namespace engine

class MainMenu : public engine::Behaviour {
 public:
  engine::Prefab blob1;       // the template the next blob is made from
  engine::Prefab b1, b2, b3;  // the three blob templates
  engine::ObjectRef spawnpoint1Blob1, spawnpoint2Blob1, spawnpoint3Blob1;  // where blobs appear
  std::int32_t SpawnDecider = 0;    // 0..9, drawn anew every frame
  engine::Ref<engine::Animator> a;  // the menu's animator ("option" opens the options panel)
  engine::ObjectRef db;             // the cloud database's object; read by nothing here
  std::int32_t r = 0;               // the rating prompt's visit count
  std::int32_t l = 0;               // the visit at which the prompt shows again (0: none)
  std::int32_t rated = 0;           // non-zero once the player chose to rate
  engine::ObjectRef ratingscreen;   // the rating prompt
  engine::ObjectRef maincanvas;     // the menu canvas
  engine::ObjectRef mainmenu;       // the main menu panel
  // A line over every menu screen that says when a link could not be opened.
  engine::Ref<engine::Text> linknotice;
  // The confirmation of a run just saved: the rating prompt waits until it
  // has gone, so it never hides the save's result.
  engine::ObjectRef saveconfirmation;

  static constexpr float kNoticeSeconds = 3.0f;
  // "Could not open the feed dialog", for a link named `what`.
  static std::string notice_for(std::string_view what);

  void awake() override;
  void update() override;

  void options();
  void Notification();
  void Privacypolicy();
  void EnginePolicy();
  void QUIMBEL();
  void FB();
  void Twitter();
  void RateNow();
  void RateLater();
  void spawn2();

 private:
  engine::Routine waitforspawn();
  engine::Routine waitforspawn2();
  // Switches `blob1` to `to` when SpawnDecider is below `below`, then makes a
  // blob at `at`'s position with `turn`'s rotation.
  void spawn(const engine::Prefab& to, int below, const engine::ObjectRef& at,
             const engine::ObjectRef& turn);
  void show_prompt();
  void show_prompt_now();
  void close_prompt();
  bool prompt_waiting_ = false;
  // Opens `url`; when no handler takes it (at once, or when the desktop's
  // handler answers), the notice names `what`.
  void open(const std::string& url, std::string_view what);
  void show_notice(std::string_view what);
  engine::Routine watch_opening(std::shared_ptr<engine::UrlOpening> opening, std::string what);
  void report_share();
  engine::Routine hide_notice(int shown);
  int notices_ = 0;
};
