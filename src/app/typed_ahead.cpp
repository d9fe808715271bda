#include "app/typed_ahead.h"

#include <vector>

namespace qym {

bool TTypedAhead::TargetTail(bool blockEnter, TTargetTail& tail) const {
  tail = TTargetTail{};
  // Whether each character of the text is in the target.
  std::vector<bool> inTarget;
  for (const TTypedReport& r : reports_) {
    if (!r.IsChar) return false;
    const char16_t c = char16_t(r.WParam & 0xFFFF);
    if (c == 8) {
      if (tail.Text.empty()) return false;
      tail.Text.pop_back();
      inTarget.pop_back();
      continue;
    }
    // Other control characters type nothing.
    if (c < 32 && c != u'\t' && c != u'\r') continue;
    tail.Text += c;
    inTarget.push_back(r.Delivered || !(blockEnter && (c == u'\t' || c == u'\r')));
  }
  for (bool b : inTarget) tail.InTarget += b ? 1 : 0;
  return true;
}

}  // namespace qym
