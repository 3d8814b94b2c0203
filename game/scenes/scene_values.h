#pragma once

// Tuned values of the game scene, in world units (the camera keeps at least
// kMinViewWidth units across, so the whole ring fits a portrait phone) and in
// the scene values the behaviours read. docs/SCENE.md says why each was chosen.
namespace scene_values {

// Arena layout.
inline constexpr float kSmallRing = 4.1f;  // small enemies stand here
inline constexpr float kLargeRing = 4.9f;  // large enemies stand just behind them
inline constexpr float kBoundary = 8.5f;   // the "planet" boundary that eats stray bullets
inline constexpr float kMinViewWidth = 11.6f;
inline constexpr float kMinViewHeight = 12.5f;

// Turret.
inline constexpr float kTurnStep = 3.6f;         // `rot`: degrees per physics step (180 deg/s)
inline constexpr float kTurretRadius = 0.5f;     // hull
inline constexpr float kMuzzleDistance = 0.95f;  // muzzle ahead of the hull
// Left of the first muzzle: double shoot turns it +10 degrees (to the left),
// so its bullets fly away from the first muzzle's, never across them.
inline constexpr float kSecondMuzzleSide = -0.28f;

// Holding Fire, with the hold_to_fire setting: a shot every this many seconds
// of game time after the first (slow motion slows it, a pause stops it).
inline constexpr float kHoldFireInterval = 0.2f;

// Bullets: `speed` is multiplied by the 0.02 s step to give units per second.
inline constexpr float kPlayerBulletSpeed = 450.0f;  // 9 units/s: the ring in ~0.45 s
inline constexpr float kSmallBulletSpeed = 140.0f;   // 2.8 units/s: ~1.3 s to the turret
inline constexpr float kLargeBulletSpeed = 110.0f;   // 2.2 units/s
// A new bullet stands still until its first frame, so taps 20 a second can
// leave a single step's flight (0.18 units) between two bullets: at 0.14
// across they never touch, and never remove each other.
inline constexpr float kPlayerBulletRadius = 0.07f;
inline constexpr float kSmallBulletRadius = 0.11f;
inline constexpr float kLargeBulletRadius = 0.14f;

// Enemies.
inline constexpr float kSmallEnemyRadius = 0.34f;
inline constexpr float kLargeEnemyRadius = 0.52f;
inline constexpr float kSmallFirstShot = 4.0f;     // `timebtwnshots` of the template
inline constexpr float kSmallShotInterval = 4.0f;  // `waves` of the template
inline constexpr float kSmallSpawnerFirst = 2.0f;  // the small spawner's first spawn time
inline constexpr float kLargeSpinMin = 0.07f;
inline constexpr float kLargeSpinMax = 0.15f;

// Camera shake of a player bullet's hit (gentle: hits are frequent).
inline constexpr float kShakeMagnitude = 1.2f;
inline constexpr float kShakeRoughness = 6.0f;
inline constexpr float kShakeFadeIn = 0.05f;
inline constexpr float kShakeFadeOut = 0.35f;

// The web behind the arena: a few slow particles over the whole view, joined
// by thin opaque lines (opaque draws cheapest on the software renderer) in
// colours just above the backdrop's, so it never competes with the play.
inline constexpr int kWebParticles = 70;
inline constexpr float kWebWidth = 13.0f;  // the emitter box covers the tallest view
inline constexpr float kWebHeight = 22.0f;
inline constexpr float kWebLifeMin = 14.0f;  // seconds; a line lives for the first half
inline constexpr float kWebLifeMax = 22.0f;
inline constexpr float kWebSpeedMin = 0.06f;  // units per second: a slow drift
inline constexpr float kWebSpeedMax = 0.18f;
inline constexpr float kWebMaxDistance = 2.4f;  // `MaxDistance`
inline constexpr float kWebLineWidth = 0.045f;  // the template's width multiplier
inline constexpr float kWebDotSize = 0.12f;
// `h` of the dots' HueCycle: turns of the colour wheel per second of play
// before its `speed` of 10, so once round in about four minutes.
inline constexpr float kWebHueRate = 0.0004f;
inline constexpr float kWebHueSaturation = 0.35f;

}  // namespace scene_values
