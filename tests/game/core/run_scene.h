#pragma once

// A small game scene for the run's behaviours, built from the game scene's
// own parts and wired by its own wirings (game/scenes/game_wiring.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/camera_shake.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/arena/player_shoot.h"
#include "game/arena/shoot.h"
#include "game/arena/shoot2.h"
#include "game/arena/shootenemy.h"
#include "game/core/highscore_table.h"
#include "game/core/lbingame.h"
#include "game/core/names.h"
#include "game/core/pause_menu.h"
#include "game/core/player_spawner.h"
#include "game/scenes/game_services.h"
#include "game/scenes/game_wiring.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/engine_fixture.h"

namespace run_test {

using Calls = std::vector<services::games::RecordingGamesService::Call>;
using CallKind = services::games::RecordingGamesService::CallKind;

inline constexpr engine::Color kTurretColour{0.2f, 0.8f, 1.0f, 1.0f};

// A table row as the scenes make it: five children under a UI root.
inline engine::Prefab highscore_row() {
  return engine::Prefab("highscoreEntryTemplate", [](engine::GameObject& row) {
    auto& w = row.world();
    row.set_name("highscoreEntryTemplate");
    row.add<engine::UIElement>();
    for (const char* label : {"posText", "scoreText", "nameText"})
      w.create(label, &row).add<engine::Text>();
    w.create("background", &row).add<engine::Image>();
    w.create("trophy", &row).add<engine::Image>();
  });
}

// An enemy bullet of either kind, flying nowhere.
inline engine::Prefab enemy_bullet(const std::string& tag) {
  return engine::Prefab(tag, [tag](engine::GameObject& o) {
    o.set_tag(tag);
    auto& body = o.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
    body.contacts_only = true;
    o.add<engine::Collider2D>(0.1f);
    o.add<shootenemy>().speed = 0;
  });
}

// The player's bullet, tagged "bullet".
inline engine::Prefab player_bullet() {
  return engine::Prefab("bullet", [](engine::GameObject& o) {
    o.set_tag(names::tag::kBullet);
    auto& body = o.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
    body.contacts_only = true;
    o.add<engine::Collider2D>(0.1f);
    o.add<shoot>().bullet = &body;
  });
}

inline engine::Prefab table_panel() {
  return engine::Prefab("table", [](engine::GameObject& panel) {
    auto& w = panel.world();
    auto& container = w.create("highscoreEntryContainer", &panel);
    container.add<engine::UIElement>();
    w.instantiate(highscore_row(), {}, 0, &container);
    panel.add<HighscoreTable>().entryTemplatePrefab = highscore_row();
  });
}

struct RunScene {
  // The game scene's own parts and wirings for the run: the camera, the
  // turret, the sounds, the interface, the revive and pause menus and the run
  // end. Left out: the arena's edge, the spawners, the survival timer and the
  // advertising, so a test places every enemy and bullet and sets the score.
  explicit RunScene(engine::Engine& e) : engine(e) {
    auto& w = e.world();
    w.begin_build();
    scenes::GameParts& p = parts;
    p.camera = scenes::build_camera(e);
    p.turret = scenes::build_turret(w);
    p.sounds = scenes::build_sounds(e);
    p.hud = scenes::build_hud(w);
    p.revive = scenes::build_revive_menu(w, p.hud);
    p.run_end = scenes::build_run_end(w, p.hud, p.revive);
    p.pause = scenes::build_pause_menu(w, p.hud);
    scenes::GameBehaviours made;
    made.run = scenes::wire_run_controller(w, p);
    scenes::wire_turret(p, made);
    made.pause = scenes::wire_pause_menu(p, made);

    // The tests' own values: a coloured turret, a gun with plain bullets and
    // a tagged hit effect, the turret's default turn, stored-looking counts,
    // and no development muzzle (a test adds its own).
    p.turret.sprite->color = kTurretColour;
    p.turret.reference->color = kTurretColour;
    p.turret.player->rot = Player{}.rot;
    p.turret.shooter->shootbullet = player_bullet();
    p.turret.shooter->shootanimation =
        engine::Prefab("hit effect", [](engine::GameObject& o) { o.set_tag("hiteffect"); });
    p.turret.extra->object().set_active(false);
    p.hud.slow_count->text = "2";
    p.hud.double_count->text = "3";

    camerastart = p.camera.animator;
    shake = p.camera.shake;
    blur = p.camera.blur;
    flags = w.find_with_tag(names::tag::kFlagHolder)->get<lbingame>();
    spawn = p.turret.spawn;
    player = p.turret.turret;
    muzzle = p.turret.muzzle1;
    muzzle2 = p.turret.muzzle2;
    collider = p.turret.collider;
    sprite = p.turret.sprite;
    reference = p.turret.reference;
    animator = p.turret.animator;
    turn = p.turret.player;
    gun = p.turret.shooter;
    gamecanvas = p.hud.gamecanvas;
    tryagain_button = p.hud.pause->object();
    revivemenu = p.revive.menu;
    revivebg = p.revive.background;
    pausemenu = p.pause.background;
    i = p.run_end.panel;
    r = p.revive.revive->object();
    revivetext = p.revive.no_revive_left->object();
    restart = p.revive.restart->object();
    ttext = p.revive.notice;
    tex = p.revive.once->object();
    revivebutton = p.revive.offer;
    fire_button = p.hud.fire;
    score = p.hud.score;
    slomocount = p.hud.slow_count;
    doubleshootcount = p.hud.double_count;
    tt2 = p.run_end.message;
    savetext = p.run_end.saved;
    notice = p.revive.notice_text;
    name = p.run_end.name;
    hit_sound = p.sounds.hit;
    revive_sound = p.sounds.revive;
    table = p.run_end.table;
    spawner = made.run;
    pause_menu = made.pause;
    w.end_build();
  }

  // An enemy bullet placed on the turret: the next physics step hits it.
  void fire_at_turret(std::string_view tag = names::tag::kBulletEnemy) {
    engine.world().instantiate(enemy_bullet(std::string(tag)), player->transform().position(), 0);
  }

  engine::Engine& engine;
  scenes::GameParts parts;
  engine::Ref<engine::Animator> camerastart;
  engine::Ref<engine::CameraShake> shake;
  engine::Ref<engine::BlurEffect> blur;
  engine::Ref<lbingame> flags;
  engine::ObjectRef spawn, player, muzzle, muzzle2;
  engine::Ref<engine::Collider2D> collider;
  engine::Ref<engine::SpriteRenderer> sprite, reference;
  engine::Ref<engine::Animator> animator;
  engine::Ref<Player> turn;
  engine::Ref<PlayerShoot> gun;
  engine::ObjectRef gamecanvas, tryagain_button, revivemenu, revivebg, pausemenu, i, r, revivetext,
      restart, ttext, tex, revivebutton;
  engine::Ref<engine::Button> fire_button;
  engine::Ref<engine::Text> score, slomocount, doubleshootcount, tt2, savetext, notice;
  engine::Ref<engine::TextField> name;
  engine::Ref<engine::AudioSource> hit_sound, revive_sound;
  engine::Ref<HighscoreTable> table;
  engine::Ref<PlayerSpawner> spawner;
  engine::Ref<PauseMenu> pause_menu;
};

// An engine with an in-memory store, a recording games service and the
// scene above, run for one frame so every behaviour has started.
class RunFixture : public testing_support::EngineFixture {
 protected:
  RunFixture() {
    engine.set_prefs(&prefs);
    engine.provide<services::games::GamesService>(&games);
    game_services::bind_controls(engine.input());
    scene = std::make_unique<RunScene>(engine);
    frame();
    games.clear();
  }

  // Runs frames until at least one physics step has run (a 60 Hz frame does
  // not always hold one of the 50 Hz steps).
  void step() {
    const auto before = engine.fixed_steps_run();
    for (int n = 0; n < 10 && engine.fixed_steps_run() == before; ++n) frame();
  }

  // The games-service calls of one kind, as (id, value) pairs.
  std::vector<std::pair<std::string, double>> calls(CallKind kind) const {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& call : games.calls_of(kind)) out.emplace_back(call.id, call.value);
    return out;
  }

  engine::Preferences prefs;
  services::games::RecordingGamesService games{engine.main_thread()};
  std::unique_ptr<RunScene> scene;
};

}  // namespace run_test
