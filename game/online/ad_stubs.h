#pragma once

#include "engine/core/behaviour.h"

// Places in the scenes where advertising networks were once started. They
// stay so the scenes keep their objects; none of them does anything.
class LeadboldStart : public engine::Behaviour {};
class LeadboltReviveads : public engine::Behaviour {};
class AdmobMainMenu : public engine::Behaviour {};
class ChartboostMenu : public engine::Behaviour {};
