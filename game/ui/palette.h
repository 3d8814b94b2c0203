#pragma once

#include "engine/core/math.h"

// One palette for the whole game: deep space blues, a warm turret, hostile
// magenta and orange enemies, and cyan for everything the player owns.
namespace palette {
using engine::Color;
inline constexpr Color kBackground = Color::hex(0x070B18);
inline constexpr Color kBackgroundGlow = Color::hex(0x16204A);
inline constexpr Color kArenaRing = Color::hex(0x1E2A5A, 0.55f);
inline constexpr Color kPlanet = Color::hex(0x27346E);
inline constexpr Color kPlanetRim = Color::hex(0x4F63C9);
inline constexpr Color kTurret = Color::hex(0x6FF3FF);
inline constexpr Color kTurretDark = Color::hex(0x1B7F99);
inline constexpr Color kMuzzle = Color::hex(0xE9FDFF);
inline constexpr Color kIndicatorOn = Color::hex(0x6FF3FF);
inline constexpr Color kIndicatorOff = Color::hex(0x2A3A66);
inline constexpr Color kPlayerBullet = Color::hex(0x9BFBFF);
inline constexpr Color kSmallEnemy = Color::hex(0xFF4FA3);
inline constexpr Color kSmallEnemyDark = Color::hex(0x8A1F57);
inline constexpr Color kSmallBullet = Color::hex(0xFF7AC0);
inline constexpr Color kLargeEnemy = Color::hex(0xFF9A3C);
inline constexpr Color kLargeEnemyDark = Color::hex(0x8F4A12);
inline constexpr Color kLargeBullet = Color::hex(0xFFD166);
inline constexpr Color kHit = Color::hex(0xFFF1B5);
inline constexpr Color kText = Color::hex(0xEAF2FF);
inline constexpr Color kTextDim = Color::hex(0x8FA3D9);
inline constexpr Color kWarning = Color::hex(0xFFD166);  // a line that says something failed
inline constexpr Color kPanel = Color::hex(0x101834, 0.82f);
// A dialog over other controls: nearly opaque, so nothing under it reads
// through its text.
inline constexpr Color kCard = Color::hex(0x101834, 0.98f);
inline constexpr Color kPanelEdge = Color::hex(0x3A4C9A);
inline constexpr Color kButton = Color::hex(0x22306A);
inline constexpr Color kButtonAccent = Color::hex(0x2BB3C9);
inline constexpr Color kButtonDanger = Color::hex(0xC23A6B);
inline constexpr Color kButtonGood = Color::hex(0x2FAE6E);
inline constexpr Color kButtonSpent = Color::hex(0x3A4260);     // a control whose offer is used up
inline constexpr Color kPressedPowerUp = Color::hex(0x6B7A99);  // `dbpressed`
inline constexpr Color kDim = Color::hex(0x000000, 0.55f);
inline constexpr Color kField = Color::hex(0x0B1230);                        // a text field's face
inline constexpr Color kFieldPlaceholder = Color{0.55f, 0.62f, 0.8f, 1.0f};  // its hint while empty
}  // namespace palette
