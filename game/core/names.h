#pragma once

// The names the game's behaviours and scenes share: tags, stored-preference
// keys, actions, animator parameters and scene build indexes. Each is written here
// once; everything else refers to these constants.
#include <array>
#include <string_view>

namespace names {

// Build indexes of the game's scenes.
namespace scene {
inline constexpr int kSplash = 0;
inline constexpr int kMenu = 1;
inline constexpr int kGame = 2;
}  // namespace scene

// Tags: the arena's contact vocabulary and the two objects found by tag.
namespace tag {
inline constexpr std::string_view kPlayer = "player";                      // the turret
inline constexpr std::string_view kBullet = "bullet";                      // a player bullet
inline constexpr std::string_view kBulletEnemy = "bulletenemy";            // a small enemy's bullet
inline constexpr std::string_view kBulletEnemyLarge = "bulletenemylarge";  // a large enemy's bullet
inline constexpr std::string_view kEnemy = "enemy";                        // a small enemy
inline constexpr std::string_view kEnemyLarge = "enemylarge";              // a large enemy
inline constexpr std::string_view kPlanet = "planet";                      // the arena's edge body
inline constexpr std::string_view kRunController = "ps";  // the object with `PlayerSpawner`
inline constexpr std::string_view kFlagHolder = "lb";     // the object with `lbingame`
inline constexpr std::string_view kBlob = "blob";         // a menu blob (counted by the dump)
}  // namespace tag

// Stored-preference keys and the kind each one holds.
namespace pref {
enum class Kind { Int, Float, Text };

struct Key {
  std::string_view name;
  Kind kind;
};

inline constexpr std::string_view kSlomo = "slomo";              // text: the slow-motion count
inline constexpr std::string_view kDoubleShoot = "doubleshoot";  // text: the double-shoot count
inline constexpr std::string_view kSaveTime = "savetime";  // float: total play time in seconds
inline constexpr std::string_view kKillEnemy =
    "killenemy";  // float: kills of runs left by the pause menu
inline constexpr std::string_view kHighscoreTable =
    "highscoreTable";                                // text: the highscore table as JSON
inline constexpr std::string_view kRated = "rated";  // int: 10 once the player chose to rate
inline constexpr std::string_view kRateCount =
    "r";  // int: menu starts counted by the rating prompt
inline constexpr std::string_view kRateAgainAt =
    "l";                                          // int: menu start at which the prompt returns
inline constexpr std::string_view kShared = "a";  // int: 1 once a menu share report completed
inline constexpr std::string_view kLastName =
    "lastname";  // text: the name last saved with a score, offered again
inline constexpr std::string_view kHoldToFire =
    "holdtofire";  // int: 1 when holding Fire repeats, 0 when not (the options panel's switch)
// The options panel's sound and screen settings; absent means the default.
inline constexpr std::string_view kMasterVolume = "mastervolume";    // int: 0..100, default 100
inline constexpr std::string_view kMusicVolume = "musicvolume";      // int: 0..100, default 100
inline constexpr std::string_view kEffectsVolume = "effectsvolume";  // int: 0..100, default 100
inline constexpr std::string_view kMono = "mono";                // int: 1 plays every sound centred
inline constexpr std::string_view kScreenShake = "screenshake";  // int: 0 turns the shake off
inline constexpr std::string_view kKeys =
    "keys";  // text: JSON of the options' key choices by action, {"fire": ["F"]}
inline constexpr std::string_view kPads =
    "pads";  // text: JSON of the options' controller-button choices, {"fire": ["B"]}
inline constexpr std::string_view kDeadZone =
    "deadzone";  // float: how far the stick moves before it turns (0.05..0.9, default 0.35)

// Every key the game stores, with its kind (the headless dump reads this).
inline constexpr std::array<Key, 19> kAll{{
    {kSlomo, Kind::Text},      {kDoubleShoot, Kind::Text},    {kSaveTime, Kind::Float},
    {kKillEnemy, Kind::Float}, {kHighscoreTable, Kind::Text}, {kRated, Kind::Int},
    {kRateCount, Kind::Int},   {kRateAgainAt, Kind::Int},     {kShared, Kind::Int},
    {kLastName, Kind::Text},   {kHoldToFire, Kind::Int},      {kMasterVolume, Kind::Int},
    {kMusicVolume, Kind::Int}, {kEffectsVolume, Kind::Int},   {kMono, Kind::Int},
    {kScreenShake, Kind::Int}, {kKeys, Kind::Text},           {kPads, Kind::Text},
    {kDeadZone, Kind::Float},
}};
}  // namespace pref

// Named actions that keys and controller buttons press (bound in
// game/scenes/game_services.cpp, set on the controls they reach).
namespace action {
inline constexpr std::string_view kFire = "fire";
inline constexpr std::string_view kSwap = "swap";
inline constexpr std::string_view kPause = "pause";
inline constexpr std::string_view kSlow = "slow";
inline constexpr std::string_view kDouble = "double";
inline constexpr std::string_view kSkip = "skip";        // the revive menu's Skip
inline constexpr std::string_view kRestart = "restart";  // the revive menu's Restart
}  // namespace action

// Input axes.
namespace axis {
inline constexpr std::string_view kHorizontal = "Horizontal";  // turning: -1 left, +1 right
}  // namespace axis

// Boolean animator parameters.
namespace anim {
inline constexpr std::string_view kTryAgain =
    "tryagain";                                      // the turret is down for the automatic revive
inline constexpr std::string_view kStart = "start";  // the camera's start animation
inline constexpr std::string_view kFadeIn = "fadein";    // the double-shoot glow fades in
inline constexpr std::string_view kFadeOut = "fadeout";  // the double-shoot glow fades out
inline constexpr std::string_view kOption = "option";    // the main menu's options panel is open
}  // namespace anim

// Material parameters of the ripple effect.
namespace material {
inline constexpr std::string_view kCenterX = "_CenterX";
inline constexpr std::string_view kCenterY = "_CenterY";
inline constexpr std::string_view kAmount = "_Amount";
}  // namespace material

}  // namespace names
