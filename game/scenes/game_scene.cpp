// The game scene (build index 2): the arena, the turret, the spawners, the
// in-game interface, the revive menu with the end-of-run panel, and the pause
// menu. Layout and tuned values are described in docs/SCENE.md.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/platform/camera_shake.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "game/arena/largeenemy_spawner.h"
#include "game/arena/player.h"
#include "game/arena/player_shoot.h"
#include "game/arena/score.h"
#include "game/arena/score_starter.h"
#include "game/arena/shoot2.h"
#include "game/arena/small_enemy_spawner.h"
#include "game/core/highscore_table.h"
#include "game/core/lbingame.h"
#include "game/core/pause_menu.h"
#include "game/core/player_spawner.h"
#include "game/effects/ripple_post_processor.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/play_services.h"
#include "game/online/ad_events.h"
#include "game/online/admob_in_game.h"
#include "game/online/admob_rewarded.h"
#include "game/online/leadbolt_ingame.h"
#include "game/scenes/arena_prefabs.h"
#include "game/scenes/art.h"
#include "game/scenes/highscore_panel.h"
#include "game/scenes/palette.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scene_values.h"
#include "game/scenes/scenes.h"
#include "game/scenes/sounds.h"
#include "game/scenes/ui_kit.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;
using ui_kit::Place;
namespace sv = scene_values;

namespace {

void bind(engine::Button& b, std::function<void()> fn) {
  b.on_click.push_back(std::move(fn));
}

// A handler that calls an operation of a behaviour, through a reference that
// reads null once the behaviour is gone.
template <class T>
std::function<void()> op(T& target, void (T::*fn)()) {
  engine::Ref<T> ref(target);
  return [ref, fn] {
    if (T* t = ref.get()) (t->*fn)();
  };
}

}  // namespace

void build_game(engine::Engine& engine) {
  engine::World& w = engine.world();

  // ---- The flag holder that lives for the whole application --------------
  if (!w.find_with_tag("lb")) {
    GameObject& lb = w.create("LB");
    lb.set_tag("lb");
    lb.add<lbingame>();
  }

  // ---- Camera and image effects -----------------------------------------
  GameObject& camera = w.create("Main Camera");
  auto& cam = camera.add<engine::Camera2D>();
  cam.view_height = sv::kMinViewHeight;
  cam.min_view_width = sv::kMinViewWidth;
  cam.background = palette::kBackground;
  camera.add<engine::CameraShake>();
  auto& camera_animator = camera.add<engine::Animator>();
  auto& intro = camera.add<scene_helpers::CameraIntro>();
  intro.animator = camera_animator;
  auto& blur = camera.add<engine::BlurEffect>();
  blur.enabled = false;
  blur.strength = 0.6f;  // the arena stays readable behind the menus
  auto& ripple_effect = camera.add<engine::RippleEffect>();
  auto& music = camera.add<engine::AudioSource>();
  music.clip = sounds::music(engine);
  music.loop = true;
  music.volume = 0.45f;
  music.play_on_awake = true;

  GameObject& backdrop = w.create("Backdrop");
  art::add_sprite(backdrop, art::backdrop(), -100);

  // The arena's outer edge: a static body tagged "planet" beyond the ring, so
  // every stray bullet is removed there by its own contact rule.
  GameObject& planet = w.create("Planet");
  planet.set_tag("planet");
  {
    std::vector<Vec2> loop;
    constexpr int kSegments = 48;
    loop.reserve(kSegments);
    for (int k = 0; k < kSegments; ++k) {
      loop.push_back(engine::rotate({0.0f, sv::kBoundary}, 360.0f * k / kSegments));
    }
    planet.add<engine::RigidBody2D>(engine::BodyType::Static);
    planet.add<engine::Collider2D>(std::move(loop), true);
    art::add_sprite(planet, art::boundary(sv::kBoundary), -90);
  }

  // ---- The turret ----------------------------------------------------------
  GameObject& spawn = w.create("Spawn");
  GameObject& turret = w.create("Player", &spawn);
  turret.set_tag("player");
  turret.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
  {
    std::vector<Vec2> hull;
    hull.reserve(8);
    for (int k = 0; k < 8; ++k)
      hull.push_back(engine::rotate({0.0f, sv::kTurretRadius}, 22.5f + 45.0f * k));
    turret.add<engine::Collider2D>(std::move(hull));
  }
  auto& turret_sprite = art::add_sprite(turret, art::turret(), 30);
  auto& turret_animator = turret.add<engine::Animator>();

  GameObject& muzzle1 = w.create("ShootPosition", &turret);
  muzzle1.transform().set_local_position({0.0f, sv::kMuzzleDistance});
  art::add_sprite(muzzle1, art::muzzle(0.07f), 31);
  GameObject& muzzle2 = w.create("ShootPosition2", &turret);
  muzzle2.transform().set_local_position({sv::kSecondMuzzleSide, sv::kMuzzleDistance - 0.1f});
  art::add_sprite(muzzle2, art::muzzle(0.06f), 31);
  muzzle2.set_active(false);

  GameObject& swap1 = w.create("Swap1", &turret);
  swap1.transform().set_local_position({0.0f, 0.22f});
  art::add_sprite(swap1, art::indicator(), 32);
  GameObject& swap2 = w.create("Swap2", &turret);
  swap2.transform().set_local_position({0.0f, -0.22f});
  art::add_sprite(swap2, art::indicator(), 32);
  swap2.set_active(false);

  GameObject& glow = w.create("DoubleShootGlow", &turret);
  auto& glow_sprite = art::add_sprite(glow, art::double_shoot_glow(), 29);
  glow_sprite.color = engine::Color::white().with_alpha(0.0f);
  auto& glow_animator = glow.add<engine::Animator>();
  auto& fader = glow.add<scene_helpers::GlowFader>();
  fader.animator = glow_animator;
  fader.sprite = glow_sprite;

  // The turret's normal colour, which the revive's blinking returns to.
  GameObject& reference = w.create("TurretColour");
  auto& reference_sprite = reference.add<engine::SpriteRenderer>();
  reference_sprite.color = engine::Color::white();
  reference_sprite.visible = false;

  auto& player = turret.add<Player>();
  player.rot = sv::kTurnStep;
  auto& shooter = turret.add<PlayerShoot>();
  shooter.shootbullet = arena_prefabs::player_bullet();
  shooter.shootposition = muzzle1;
  shooter.shootposition2 = muzzle2;
  shooter.shootanimation = arena_prefabs::hit_effect();
  shooter.swap1 = swap1;
  shooter.swap2 = swap2;

  // The extra muzzle that only the development key W fires: it shoots backwards.
  GameObject& extra = w.create("Shoot2", &turret);
  GameObject& extra_muzzle = w.create("Shoot2Position", &extra);
  extra_muzzle.transform().set_local_position({0.0f, -sv::kMuzzleDistance});
  extra_muzzle.transform().set_local_rotation(180.0f);
  auto& extra_shooter = extra.add<shoot2>();
  extra_shooter.shootbullet = arena_prefabs::player_bullet();
  extra_shooter.shootposition = extra_muzzle;

  // ---- Spawners --------------------------------------------------------------
  GameObject& small_spawner = w.create("SmallEnemySpawner");
  GameObject& small_point = w.create("SmallSpawnPoint", &small_spawner);
  small_point.transform().set_local_rotation(-18.0f);
  auto& small = small_spawner.add<SmallEnemySpawner>();
  small.timebtwnshots = sv::kSmallSpawnerFirst;
  small.spawnenemysmall = arena_prefabs::small_enemy();
  small.spawnpoint = small_point;

  GameObject& large_spawner = w.create("LargeEnemySpawner");
  GameObject& large_point = w.create("LargeSpawnPoint", &large_spawner);
  auto& large = large_spawner.add<LargeenemySpawner>();
  large.spawnenemylarge = arena_prefabs::large_enemy();
  large.spawnpoint = large_point;

  // ---- Sounds -----------------------------------------------------------------
  GameObject& hit_sound = w.create("HitSound");
  auto& hit_audio = hit_sound.add<engine::AudioSource>();
  hit_audio.clip = sounds::hit(engine);
  GameObject& revive_sound = w.create("ReviveSound");
  auto& revive_audio = revive_sound.add<engine::AudioSource>();
  revive_audio.clip = sounds::revive(engine);
  GameObject& shot_sound = w.create("ShotSound");
  auto& shot_audio = shot_sound.add<engine::AudioSource>();
  shot_audio.clip = sounds::shot(engine);
  shot_audio.volume = 0.35f;

  // ---- Interface ----------------------------------------------------------------
  GameObject& ui = ui_kit::canvas(w, "GameUI", 0);
  GameObject& gamecanvas = ui_kit::node(w, ui, "GameCanvas", {});
  gamecanvas.get<engine::UIElement>()->stretch = true;

  auto& score_label =
      ui_kit::label(w, gamecanvas, "ScoreText", {{0.5f, 1.0f}, {0, -150}, {640, 170}}, "0", 128,
                    palette::kText, true);
  ui_kit::label(w, gamecanvas, "ScoreCaption", {{0.5f, 1.0f}, {0, -250}, {640, 50}}, "SURVIVED", 34,
                palette::kTextDim, true);

  auto& pause_button = ui_kit::button(
      w, gamecanvas, "Pause", {{1.0f, 1.0f}, {-110, -130}, {150, 150}}, "II", palette::kButton, 64);
  pause_button.action = "pause";

  // The power-up faces are drawn white × accent: `Score` turns the image's
  // colour to `dbpressed` while a power-up runs and back to white after.
  auto& slow_button =
      ui_kit::button(w, gamecanvas, "SlowMotion", {{0.0f, 1.0f}, {110, -130}, {150, 150}}, "",
                     engine::Color::white());
  slow_button.object().get<engine::Image>()->face = palette::kButtonAccent;
  ui_kit::label(w, slow_button.object(), "SlowMotionIcon", {{0.5f, 0.5f}, {0, 14}, {150, 80}},
                "SLOW", 34, palette::kText, true);
  auto& slow_count =
      ui_kit::label(w, slow_button.object(), "SlowMotionCount", {{0.5f, 0.5f}, {0, -34}, {150, 50}},
                    "1", 40, palette::kText, true);
  slow_button.action = "slow";
  auto& db_button =
      ui_kit::button(w, gamecanvas, "DoubleShoot", {{0.0f, 1.0f}, {110, -310}, {150, 150}}, "",
                     engine::Color::white());
  db_button.object().get<engine::Image>()->face = palette::kButtonAccent;
  ui_kit::label(w, db_button.object(), "DoubleShootIcon", {{0.5f, 0.5f}, {0, 14}, {150, 80}}, "x2",
                44, palette::kText, true);
  auto& db_count =
      ui_kit::label(w, db_button.object(), "DoubleShootCount", {{0.5f, 0.5f}, {0, -34}, {150, 50}},
                    "1", 40, palette::kText, true);
  db_button.action = "double";
  GameObject& db_pressed = ui_kit::node(w, gamecanvas, "PowerUpPressedColour", {});
  auto& db_pressed_image = db_pressed.add<engine::Image>();
  db_pressed_image.color = palette::kPressedPowerUp;
  db_pressed.set_active(false);

  auto& turn_left =
      ui_kit::button(w, gamecanvas, "TurnLeft", {{0.0f, 0.0f}, {150, 190}, {240, 240}}, "<",
                     palette::kButton, 110);
  auto& turn_right =
      ui_kit::button(w, gamecanvas, "TurnRight", {{0.0f, 0.0f}, {420, 190}, {240, 240}}, ">",
                     palette::kButton, 110);
  auto& fire = ui_kit::button(w, gamecanvas, "Fire", {{1.0f, 0.0f}, {-170, 210}, {280, 280}},
                              "FIRE", palette::kButtonDanger, 64);
  fire.action = "fire";
  auto& swap_button = ui_kit::button(w, gamecanvas, "Swap", {{1.0f, 0.0f}, {-420, 150}, {180, 180}},
                                     "SWAP", palette::kButton, 40);
  swap_button.action = "swap";

  auto& reviving = ui_kit::label(w, ui, "TryAgainText", {{0.5f, 0.5f}, {0, 330}, {900, 90}},
                                 "HIT! BACK IN A MOMENT", 56, palette::kHit, true);
  reviving.object().set_active(false);

  GameObject& no_internet =
      ui_kit::panel(w, ui, "NoInternet", {{0.5f, 1.0f}, {0, -330}, {900, 90}}, palette::kPanel);
  no_internet.get<engine::UIElement>()->blocks_pointer = false;
  auto& no_internet_text =
      ui_kit::label(w, no_internet, "NoInternetText", {{0.5f, 0.5f}, {0, 0}, {880, 80}}, "", 34,
                    palette::kTextDim);
  no_internet.set_active(false);

  // ---- Revive menu ---------------------------------------------------------------
  GameObject& revivebg =
      ui_kit::fill(w, ui, "ReviveBackground", engine::Color::hex(0x000000, 0.3f), true);
  revivebg.set_active(false);
  GameObject& revivemenu =
      ui_kit::panel(w, ui, "ReviveMenu", {{0.5f, 0.5f}, {0, 0}, {900, 1180}}, palette::kPanel);
  ui_kit::label(w, revivemenu, "ReviveTitle", {{0.5f, 1.0f}, {0, -110}, {860, 110}}, "SHOT DOWN",
                92, palette::kText, true);
  auto& final_score =
      ui_kit::label(w, revivemenu, "ReviveScore", {{0.5f, 1.0f}, {0, -210}, {860, 70}}, "", 48,
                    palette::kTurret, true);
  // The offer: revive or skip. Skip hides the whole offer (`revivebutton`),
  // so the name entry that follows stands alone.
  GameObject& revivebutton = ui_kit::node(w, revivemenu, "ReviveOffer", {});
  revivebutton.get<engine::UIElement>()->stretch = true;
  auto& r_button = ui_kit::button(w, revivebutton, "Revive", {{0.5f, 1.0f}, {0, -400}, {620, 170}},
                                  "REVIVE", palette::kButtonGood, 72);
  auto& revivetext =
      ui_kit::label(w, revivebutton, "ReviveText", {{0.5f, 1.0f}, {0, -400}, {680, 90}},
                    "No revive left this run", 46, palette::kTextDim, true);
  revivetext.object().set_active(false);
  auto& tex = ui_kit::label(w, revivemenu, "ReviveOnce", {{0.5f, 1.0f}, {0, -540}, {800, 60}},
                            "One revive per run", 36, palette::kTextDim);
  auto& skip = ui_kit::button(w, revivebutton, "Skip", {{0.5f, 0.0f}, {-170, 130}, {300, 130}},
                              "SKIP", palette::kButton, 56);
  auto& restart = ui_kit::button(w, revivemenu, "Restart", {{0.5f, 0.0f}, {170, 130}, {300, 130}},
                                 "RESTART", palette::kButtonAccent, 50);
  restart.object().set_active(false);
  GameObject& ttext = ui_kit::node(w, revivemenu, "AdNotice", {{0.5f, 0.0f}, {0, 270}, {860, 70}});
  auto& ad_notice = ui_kit::label(w, ttext, "AdNoticeText", {{0.5f, 0.5f}, {0, 0}, {860, 70}}, "",
                                  36, palette::kButtonDanger);
  ttext.set_active(false);

  // The end of the run: type a name and save, or leave for the menu.
  GameObject& end_panel =
      ui_kit::node(w, revivemenu, "EndPanel", {{0.5f, 0.5f}, {0, -40}, {860, 620}});
  ui_kit::label(w, end_panel, "EndTitle", {{0.5f, 1.0f}, {0, -40}, {840, 70}}, "ENTER YOUR NAME",
                52, palette::kText, true);
  auto& name_field =
      ui_kit::text_field(w, end_panel, "NameField", {{0.5f, 1.0f}, {0, -150}, {760, 120}});
  name_field.placeholder = "Your name";
  auto& tt2 = ui_kit::label(w, end_panel, "NameMessage", {{0.5f, 1.0f}, {0, -240}, {840, 50}}, "",
                            34, palette::kButtonDanger);
  auto& save = ui_kit::button(w, end_panel, "Save", {{0.5f, 1.0f}, {-190, -350}, {340, 130}},
                              "SAVE", palette::kButtonGood, 56);
  auto& exit_to_menu =
      ui_kit::button(w, end_panel, "ExitToMenu", {{0.5f, 1.0f}, {190, -350}, {340, 130}}, "MENU",
                     palette::kButton, 56);
  auto& savetext = ui_kit::label(w, end_panel, "SaveText", {{0.5f, 1.0f}, {0, -460}, {840, 50}}, "",
                                 36, palette::kButtonGood);
  end_panel.set_active(false);
  revivemenu.set_active(false);

  // The highscore table that a save adds its entry to (shown in the menu).
  GameObject& table = highscore_panel::build(w, ui, "HighscoreTable");
  table.set_active(false);

  // ---- Pause menu ---------------------------------------------------------------
  GameObject& pausebg =
      ui_kit::fill(w, ui, "PauseBackground", engine::Color::hex(0x000000, 0.3f), true);
  GameObject& pausemenu =
      ui_kit::panel(w, pausebg, "PauseMenu", {{0.5f, 0.5f}, {0, 0}, {820, 1100}}, palette::kPanel);
  ui_kit::label(w, pausemenu, "PauseTitle", {{0.5f, 1.0f}, {0, -120}, {760, 110}}, "PAUSED", 96,
                palette::kText, true);
  auto& resume = ui_kit::button(w, pausemenu, "Resume", {{0.5f, 1.0f}, {0, -300}, {560, 150}},
                                "RESUME", palette::kButtonGood, 64);
  resume.action = "pause";
  auto& pause_restart =
      ui_kit::button(w, pausemenu, "PauseRestart", {{0.5f, 1.0f}, {0, -480}, {560, 130}}, "RESTART",
                     palette::kButtonAccent, 52);
  auto& pause_exit =
      ui_kit::button(w, pausemenu, "PauseExit", {{0.5f, 1.0f}, {0, -640}, {560, 130}}, "MENU",
                     palette::kButton, 52);
  auto& sound_switch = ui_kit::button(
      w, pausemenu, "SoundSwitch", {{0.5f, 0.0f}, {-150, 150}, {240, 140}}, "", palette::kButton);
  auto& sound_on =
      ui_kit::label(w, sound_switch.object(), "SoundOn", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                    "SOUND ON", 34, palette::kText, true);
  auto& sound_off =
      ui_kit::label(w, sound_switch.object(), "SoundOff", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                    "SOUND OFF", 34, palette::kTextDim, true);
  sound_off.object().set_active(false);
  auto& vibe_switch = ui_kit::button(w, pausemenu, "VibrationSwitch",
                                     {{0.5f, 0.0f}, {150, 150}, {240, 140}}, "", palette::kButton);
  auto& vibe_on =
      ui_kit::label(w, vibe_switch.object(), "VibrationOn", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                    "VIBRATE ON", 32, palette::kText, true);
  auto& vibe_off =
      ui_kit::label(w, vibe_switch.object(), "VibrationOff", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                    "VIBRATE OFF", 32, palette::kTextDim, true);
  vibe_off.object().set_active(false);
  pausebg.set_active(false);

  // ---- Behaviours that run the scene -----------------------------------------
  GameObject& ripple_holder = w.create("Ripple", &camera);
  auto& ripple = ripple_holder.add<RipplePostProcessor>();
  ripple.RippleMaterial = ripple_effect;
  ripple.bullet = turret;

  GameObject& controller = w.create("PlayerSpawner");
  controller.set_tag("ps");
  auto& ps = controller.add<PlayerSpawner>();
  ps.player = turret;
  ps.spawn = spawn;
  ps.p = *turret.get<engine::Collider2D>();
  ps.a = turret_animator;
  ps.b = fire;
  ps.revive = revivebutton;
  ps.i = end_panel;
  ps.revivebg = revivebg;
  ps.h = *table.get<HighscoreTable>();
  ps.t = score_label;
  ps.slomocount = slow_count;
  ps.doubleshootcount = db_count;
  ps.tt = name_field;
  ps.pausemenu = pausebg;
  ps.revivemenu = revivemenu;
  ps.gamecanvas = gamecanvas;
  ps.audiosource = hit_audio;
  ps.audiosource2 = revive_audio;
  ps.playersprite = turret_sprite;
  ps.reference = reference_sprite;
  ps.pp = player;
  ps.ps = shooter;
  ps.revivebutton = revivebutton;
  ps.tt2 = tt2;
  ps.savetext = savetext;
  ps.tex = tex.object();
  ps.r = r_button.object();
  ps.ttext = ttext;
  ps.ttext2 = ttext;
  ps.text = ad_notice;
  ps.text2 = ad_notice;
  ps.revivetext = revivetext.object();
  ps.restart = restart.object();
  ps.camerastart = camera_animator;
  shooter.p = ps;

  // Shows "HIT!" while the automatic revive's pause runs.
  auto& show_hit = controller.add<scene_helpers::ShowWhile>();
  show_hit.animator = turret_animator;
  show_hit.parameter = "tryagain";
  show_hit.target = reviving.object();
  // The final score on the revive menu follows the running score.
  auto& mirror = controller.add<scene_helpers::EveryFrame>();
  engine::Ref<engine::Text> from(score_label), to(final_score);
  mirror.fn = [from, to, shown = std::string()]() mutable {
    if (!from || !to || shown == from->text) return;
    shown = from->text;
    to->text.assign(shown).append(" s");
  };

  GameObject& timer = w.create("Score");
  auto& score = timer.add<Score>();
  score.score = score_label;
  score.dbno = db_count;
  score.slomono = slow_count;
  score.shootpoint = muzzle2;
  score.sp1 = muzzle2;
  score.dbpressed = db_pressed_image;
  score.dbp = *db_button.object().get<engine::Image>();
  score.slowp = *slow_button.object().get<engine::Image>();
  score.bd = db_button;
  score.sm = slow_button;
  score.pausemenu = pausebg;
  score.a = music;
  score.pp = ps;
  score.r = ripple;
  score.anim = glow_animator;
  timer.add<ScoreStarter>().score = score_label.object();

  auto& pause = pausemenu.add<PauseMenu>();
  pause.pausemenu = pausebg;
  pause.SoundOn = sound_on.object();
  pause.SoundOff = sound_off.object();
  pause.Von = vibe_on.object();
  pause.Voff = vibe_off.object();
  pause.tryagain = pause_button.object();
  pause.a = music;
  pause.s = score;
  pause.gamecanvas = gamecanvas;
  pause.slomocount = slow_count;
  pause.doubleshootcount = db_count;
  pause.pp = player;
  pause.p = ps;

  GameObject& ads = w.create("Ads");
  auto& rewarded = ads.add<AdmobRewarded>();
  rewarded.text = ttext;
  rewarded.t = ad_notice;
  rewarded.ps = ps;
  rewarded.revivemenu = revivemenu;
  rewarded.gamecanvas = gamecanvas;
  rewarded.audiosource2 = revive_audio;
  rewarded.revivebg = revivebg;
  rewarded.r = r_button.object();
  rewarded.revivetext = revivetext.object();
  rewarded.restart = restart.object();
  rewarded.pp = player;
  rewarded.playersprite = turret_sprite;
  rewarded.reference = reference_sprite;
  rewarded.player = turret;
  rewarded.spawn = spawn;
  rewarded.p = *turret.get<engine::Collider2D>();
  rewarded.a = turret_animator;
  rewarded.b = fire;
  auto& in_game = ads.add<AdmobInGame>();
  in_game.t = ad_notice;
  in_game.text = ttext;
  in_game.p = ps;
  in_game.pausemenu = pause;
  auto& notice = ads.add<LeadboltIngame>();
  notice.t = no_internet_text;
  notice.text = no_internet;
  notice.p = ps;
  ads.add<AdEvents>().p = ps;
  // Both ways out of a run pass where an interstitial advertisement would
  // stand; no advertisement is shown.
  bind(pause_exit, op(in_game, &AdmobInGame::ExitAds));
  bind(exit_to_menu, op(in_game, &AdmobInGame::ExitAds2));

  w.create("PlayServices").add<PlayServices>();
  w.create("GamesScreens").add<GamesScreens>();

  // ---- Controls -> operations (docs/CONTROLS.md lists them) ------------------
  turn_left.on_pointer_down.push_back(op(player, &Player::OnPointerDownL));
  turn_left.on_pointer_up.push_back(op(player, &Player::OnPointerUpL));
  turn_right.on_pointer_down.push_back(op(player, &Player::OnPointerDownR));
  turn_right.on_pointer_up.push_back(op(player, &Player::OnPointerUpR));
  // The fire control shoots on touch, not on release: a tap must feel instant.
  engine::Ref<engine::AudioSource> shot_ref(shot_audio);
  engine::Ref<PlayerShoot> shooter_ref(shooter);
  fire.on_pointer_down.push_back([shooter_ref, shot_ref] {
    if (!shooter_ref) return;
    shooter_ref->Shoot();
    if (shot_ref) shot_ref->play();
  });
  bind(swap_button, op(shooter, &PlayerShoot::Swap));
  bind(pause_button, op(ps, &PlayerSpawner::Exit));
  bind(slow_button, op(score, &Score::slow));
  bind(db_button, op(score, &Score::DoubleShoot));
  bind(r_button, op(ps, &PlayerSpawner::R));
  bind(skip, op(ps, &PlayerSpawner::Skip));
  bind(skip, op(ps, &PlayerSpawner::RetryEnd));
  bind(restart, op(ps, &PlayerSpawner::Restart));
  bind(save, op(ps, &PlayerSpawner::SaveNow));
  bind(resume, op(pause, &PauseMenu::Resume));
  bind(pause_restart, op(pause, &PauseMenu::Restart));
  bind(sound_switch, op(pause, &PauseMenu::SoundChange));
  bind(vibe_switch, op(pause, &PauseMenu::VibrateChange));
}

}  // namespace scenes
