#pragma once

#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Text;
}

// The store screen: shows the two power-up counters and adds free packs to
// them. The stored texts under "slomo" and "doubleshoot" are the truth; the
// labels follow them every frame and every change is stored at once.
class Store : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> slomocount;        // the slow-motion counter
  engine::Ref<engine::Text> Doubleshootcount;  // the double-shoot counter
  engine::Ref<engine::Text> ntext;             // the notification panel's message
  engine::ObjectRef notification;              // the notification panel

  // The pack grants: the number in a name is not the amount (3 adds 6, 5
  // adds 10, 10 adds 20).
  void SlomoOnClick3();
  void DoubleShootOnClick3();
  void SlomoOnClick5();
  void DoubleShootOnClick5();
  void SlomoOnClick10();
  void DoubleShootOnClick10();
  void megapack5();
  void megapack10();

  void SaveData();
  void Getdata();
  void Notification();
  void NotificationOff();

  void awake() override;
  void start() override;
  void update() override;
  void on_application_quit() override;

  // The message shown when the network is not reachable.
  static constexpr const char* kNoConnection = "Check your Internet Connection and try again !!";

 private:
  void grant(std::int32_t slomo, std::int32_t doubleshoot);
  engine::Routine closenotification();
};
