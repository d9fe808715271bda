#include "controls/unicode/picture_preview.h"

#include <algorithm>

namespace qym {

int PreviewClientExtent(int monitorExtent, int formClient, int panelClient, int picture) {
  return std::min(monitorExtent * 3 / 4, formClient + picture - panelClient + 10);
}

}  // namespace qym
