#pragma once

// Shows the three notification texts of a Firebasedatabase in three labels.
#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}
class Firebasedatabase;

class DatabaseNotifications : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> n1, n2, n3;  // the labels
  engine::Ref<Firebasedatabase> db;      // whose texts they show

  void awake() override { show(); }
  void update() override { show(); }

  // Polls "n1" once, then copies the three texts into the labels.
  void Refresh();

 private:
  void show();
};
