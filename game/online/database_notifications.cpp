#include "game/online/database_notifications.h"

#include "engine/ui/ui.h"
#include "game/online/firebasedatabase.h"

namespace {

// Copies without allocating when the label already holds the text.
void copy(const SharedText& from, const engine::Ref<engine::Text>& to) {
  if (!to) return;
  const auto text = from.load();
  const std::string_view shown = text ? std::string_view(*text) : std::string_view();
  if (to->text != shown) to->set_text(shown);
  // An empty line is no line: the area says nothing rather than leave gaps.
  if (to->object().active_self() == shown.empty()) to->object().set_active(!shown.empty());
}

}  // namespace

void DatabaseNotifications::Refresh() {
  if (db) db->Notification1();
  show();
}

void DatabaseNotifications::show() {
  if (!db) return;
  copy(db->sn1, n1);
  copy(db->sn2, n2);
  copy(db->sn5, n3);
}
