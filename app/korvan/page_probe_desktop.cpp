#include "app/korvan/page_probe.h"

namespace korvan {

void show_to_page(AppCore&) {}

}  // namespace korvan
