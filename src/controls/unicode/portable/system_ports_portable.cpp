// Off Windows: a keyboard layout without keys and the steady clock, for
// the tools and tests of the portable build.
#include <chrono>

#include "controls/unicode/combo_completion.h"
#include "controls/unicode/shortcuts.h"

namespace qym {
namespace {

class TNoKeyboard final : public IKeyTextLayout {
 public:
  uintptr_t LayoutId() override { return 0; }
  char16_t KeyChar(uint8_t) override { return 0; }
  int KeyOfChar(char16_t) override { return -1; }
  std::u16string KeyName(uint8_t) override { return {}; }
};

class TSteadyClock final : public ITickClock {
 public:
  uint32_t TickCount() override {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
};

}  // namespace

IKeyTextLayout& SystemKeyboardLayout() {
  static TNoKeyboard layout;
  return layout;
}

ITickClock& SystemTickClock() {
  static TSteadyClock clock;
  return clock;
}

}  // namespace qym
