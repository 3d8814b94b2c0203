#pragma once

#include <string>
#include <vector>

// The parts the splash and the menu scene are built from, as game_parts.h
// lists the game scene's. Builders make objects and looks; the design's
// fields are filled by the wirings in game/scenes/menu_wiring.h.
#include "engine/core/prefab.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/scene/particle_system.h"
#include "engine/ui/ui.h"

namespace scenes {

// The camera with the starfield sky box (`ClearFlag` switches it) and its
// gliding entrance (`CameraMoveTry`).
struct MenuCameraPart {
  engine::ObjectRef camera;
  engine::Ref<engine::Camera2D> cam;
};
MenuCameraPart build_menu_camera(engine::World& w, engine::Vec2 start);

// The slow web of lines behind the splash and the menu: its particle system
// (on real time when `real_time`, for a scene that holds the game time
// still) and the template of its lines. The wirings add the plexus and the
// colour cycling (wire_backdrop_web).
struct BackdropWebPart {
  engine::ObjectRef web;
  engine::Ref<engine::ParticleSystem> system;
  engine::Ref<engine::LineRenderer> line;
};
BackdropWebPart build_backdrop_web(engine::World& w, bool real_time);

// The main menu: its canvas and panel, play and the other controls, the
// blob templates and their three spawn points.
struct MainMenuPart {
  engine::ObjectRef canvas, panel;
  engine::Ref<engine::Text> title;
  engine::Ref<engine::Button> play, options, highscores, achievements, leaderboard, exit;
  engine::Ref<engine::Button> fb, twitter, quimbel;
  // The operator's three notification texts and the control that reads the
  // first again.
  engine::ObjectRef notifications;
  engine::Ref<engine::Text> n1, n2, n3;
  engine::Ref<engine::Button> refresh;
  // Over every menu screen: a link that could not be opened (hidden until then).
  engine::Ref<engine::Text> link_notice;
  engine::Prefab b1, b2, b3;
  engine::ObjectRef spawn1, spawn2, spawn3;
};
MainMenuPart build_main_menu(engine::World& w);

// The options panel, opened by the animator's "option".
struct OptionsPart {
  engine::ObjectRef screen, panel;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::Button> privacy, engine_policy, close;
  engine::Ref<engine::Button> hold_to_fire;  // the switch; its caption says on or off
  engine::Ref<engine::Text> hold_to_fire_caption;
  // The three volumes and the stick's dead zone: a caption with the value
  // beside a slider (its track, the fill and the knob).
  struct SliderRow {
    engine::Ref<engine::Button> track;
    engine::ObjectRef fill, knob;
    engine::Ref<engine::Text> value;
  };
  SliderRow master, music, effects, dead_zone;
  // Switches whose captions say their state.
  engine::Ref<engine::Button> mono, shake, fullscreen;
  engine::Ref<engine::Text> mono_caption, shake_caption, fullscreen_caption;
  // KEYS and BUTTONS: each its own screen over the options, a row per action.
  struct KeyRow {
    std::string action, title;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::Text> caption;
  };
  struct BindingScreen {
    engine::Ref<engine::Button> open;  // on the options panel
    engine::ObjectRef screen;
    std::vector<KeyRow> rows;
    engine::Ref<engine::Text> message;
    engine::Ref<engine::Button> reset, back;
  };
  BindingScreen keys, buttons;
};
OptionsPart build_options(engine::World& w);

// The rating prompt (hidden until a visit shows it).
struct RatingPart {
  engine::ObjectRef screen;
  engine::Ref<engine::Button> rate_now, rate_later;
};
RatingPart build_rating(engine::World& w);

// The highscore screen with its table, the way back and the reset behind a
// confirmation.
struct HighscoresPart {
  engine::ObjectRef screen;
  engine::Ref<engine::Button> back, reset;
  engine::ObjectRef confirm;
  engine::Ref<engine::Button> reset_yes, reset_no;
  engine::ObjectRef cleared;
  engine::ObjectRef save_confirmation;  // the card of a run just saved
};
HighscoresPart build_highscores(engine::World& w);

// The loading screen: the dots and the progress bar.
struct LoadingPart {
  engine::ObjectRef screen;
  engine::Ref<engine::Text> dots;
  engine::Ref<engine::UIElement> bar_fill;
  float bar_width = 0.0f;
};
LoadingPart build_loading(engine::World& w);

// Every part of the menu scene.
struct MenuParts {
  MenuCameraPart camera;
  BackdropWebPart web;
  MainMenuPart main;
  OptionsPart options;
  RatingPart rating;
  HighscoresPart highscores;
  LoadingPart loading;
};

}  // namespace scenes
