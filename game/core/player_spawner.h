#pragma once

#include <cstdint>
#include <optional>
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
  engine::Ref<engine::Collider2D> p;
  engine::Ref<engine::Animator> a;
  std::vector<engine::ObjectRef> kill;  // player bullets seen in the latest physics step
  engine::Ref<engine::Button> b;
  engine::ObjectRef revive;
  engine::ObjectRef i;
  engine::ObjectRef revivebg;
  engine::Ref<HighscoreTable> h;
  engine::Ref<engine::Text> t;  // the running score
  engine::Ref<engine::Text> slomocount;
  engine::Ref<engine::Text> doubleshootcount;
  engine::Ref<engine::TextField> tt;  // the name typed at the end
  engine::ObjectRef pausemenu;
  engine::ObjectRef revivemenu;
  engine::ObjectRef gamecanvas;
  bool tryagain = false;
  engine::Ref<engine::AudioSource> audiosource;
  engine::Ref<engine::AudioSource> audiosource2;
  engine::Ref<engine::SpriteRenderer> playersprite;
  engine::Ref<engine::SpriteRenderer> reference;
  engine::Ref<Player> pp;
  engine::Ref<PlayerShoot> ps;
  engine::ObjectRef revivebutton;
  bool savenow = false;
  engine::Ref<engine::Text> tt2;
  engine::Ref<engine::Text> savetext;
  std::optional<services::cloud::DatabaseReference> playerDbRef;
  std::int32_t k1 = 0;
  std::int32_t achvmnt = 0;
  float incr = 15;
  float incr2 = 720;
  float incr3 = 3600;
  engine::ObjectRef tex;
  engine::ObjectRef r;
  engine::ObjectRef ttext;
  engine::ObjectRef ttext2;
  engine::Ref<engine::Text> text;
  engine::Ref<engine::Text> text2;
  engine::ObjectRef revivetext;
  bool retry = false;
  engine::ObjectRef rr;
  engine::ObjectRef restart;
  engine::Ref<engine::Animator> camerastart;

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

  std::vector<engine::GameObject*> bullets_found_;
};
