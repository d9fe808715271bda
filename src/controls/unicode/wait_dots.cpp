/*
 * Runs a count through 0, 1 to 20, then 1 again.
 */
#include "controls/unicode/wait_dots.h"

namespace qym {

int TWaitDots::Tick() {
  const int shown = count_;
  count_ = count_ > kShown - 1 ? 1 : count_ + 1;
  return shown;
}

std::u16string Dots(int count) { return std::u16string(count > 0 ? size_t(count) : 0, u'.'); }

}  // namespace qym
