#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "services/cloud/database.h"

namespace engine {
class Animator;
class AudioSource;
class Button;
class Collider2D;
class SpriteRenderer;
class Text;
class TextField;
}  // namespace engine

class HighscoreTable;
struct TurretLook;
struct SaveRank;
class SavedRun;
class Player;
class PlayerShoot;

// The run controller of the game scene, on the object tagged "ps". It owns
// the run: start, the hits the turret reports, the automatic and menu
// revives, the end of the run with its records, and play-time accounting.
// Everything it shows and hides is wired by the scene.
class PlayerSpawner : public engine::Behaviour {
 public:
  engine::ObjectRef player;  // the turret
  engine::ObjectRef spawn;   // parent of the turret; turned at each revive
  // The turret's collider; a trigger while the turret is down.
  engine::Ref<engine::Collider2D> p;
  engine::Ref<engine::Animator> a;                // the turret's animator ("tryagain")
  std::vector<engine::ObjectRef> kill;            // player bullets seen in the latest physics step
  engine::Ref<engine::Button> b;                  // the fire control
  engine::ObjectRef revive;                       // the revive offer
  engine::ObjectRef i;                            // the end-of-run panel (name entry)
  engine::ObjectRef revivebg;                     // the revive menu's background
  engine::Ref<HighscoreTable> h;                  // the highscore table a save adds to
  engine::Ref<engine::Text> t;                    // the running score
  engine::Ref<engine::Text> slomocount;           // the slow-motion counter label
  engine::Ref<engine::Text> doubleshootcount;     // the double-shoot counter label
  engine::Ref<engine::TextField> tt;              // the name typed at the end
  engine::ObjectRef pausemenu;                    // the pause menu's background
  engine::ObjectRef revivemenu;                   // the revive menu
  engine::ObjectRef gamecanvas;                   // the in-game interface
  bool tryagain = false;                          // the automatic revive is still to come
  engine::Ref<engine::AudioSource> audiosource;   // the hit sound
  engine::Ref<engine::AudioSource> audiosource2;  // the revive sound
  engine::Ref<engine::SpriteRenderer> playersprite;  // the turret's sprite, blinked after a revive
  engine::Ref<engine::SpriteRenderer> reference;     // the turret's normal colour
  engine::Ref<Player> pp;                            // the turret's turning
  engine::Ref<PlayerShoot> ps;                       // the turret's gun
  engine::ObjectRef revivebutton;                    // the revive offer (hidden by Skip)
  bool savenow = false;                              // a save was asked for
  engine::Ref<engine::Text> tt2;                     // the message under the name field
  engine::Ref<engine::Text> savetext;                // the line saying the score was saved
  // The player's record in the cloud database.
  std::optional<services::cloud::DatabaseReference> playerDbRef;
  std::int32_t k1 = 0;                        // kills this run
  std::int32_t achvmnt = 0;                   // achievement and share reports that completed
  float incr = 15;                            // kept for the design; unread
  float incr2 = 720;                          // kept for the design; unread
  float incr3 = 3600;                         // kept for the design; unread
  engine::ObjectRef tex;                      // the "one revive per run" line
  engine::ObjectRef r;                        // the revive control
  engine::ObjectRef ttext;                    // the advertising notice
  engine::ObjectRef ttext2;                   // the advertising notice again
  engine::Ref<engine::Text> text;             // the advertising notice's text
  engine::Ref<engine::Text> text2;            // the advertising notice's text again
  engine::ObjectRef revivetext;               // the "no revive left" line
  bool retry = false;                         // the menu revive is still to come
  engine::ObjectRef rr;                       // the flag holder
  engine::ObjectRef restart;                  // the restart control that replaces the offer
  engine::Ref<engine::Animator> camerastart;  // the camera's animator ("start")

  // Hits, revives and the revive menu.
  void Spawner();
  void R();
  void ReviveOn();
  void Revive();
  void Skip();
  void RetryEnd();
  void Restart();
  void Exit();
  void KilledEnemies();

  // End of the run and records.
  void SaveNow();
  void Save();
  void ExitToMenu();
  void SaveTime();
  void InitializeFirebase();

  // Sharing the run: the feed dialog, and a tweet with the survival time.
  void FB();
  void Twitter();

  engine::Routine RevivePlayer();
  engine::Routine RevivePlayer2();
  engine::Routine R2();
  engine::Routine cameraanim();
  engine::Routine Spawn();

  void start() override;
  void fixed_update() override;
  void update() override;
  void on_application_pause(bool paused) override;
  void on_application_quit() override;

 private:
  enum class ReviveWith { R2, RevivePlayer2 };
  void menu_revive(ReviveWith routine);
  // Step 1 of every revive: the turret is back, unhittable, and starts blinking.
  void bring_turret_back();
  TurretLook turret_look() const;
  void make_turret_solid();
  void set_blur(bool on);

  // The score label read as a number; 0 when it is not one.
  float score(bool log_failure) const;
  void account_play_time(float s);
  void report_play_time(float total);
  void report_leaderboard(float s);
  void store_power_up_counts();
  void report_survival_windows();
  // Leaves the saved run's rank for the menu to confirm (run_records.h).
  SavedRun& leave_saved_run(float s, const std::string& name, const SaveRank& rank);

  std::vector<engine::GameObject*> bullets_found_;
};
