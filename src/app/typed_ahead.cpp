/*
 * Unpacks the number and the waiting flag from a report's LParam, and tracks which reports were
 * handled and which requests the hook has answered.
 */
#include "app/typed_ahead.h"

#include "services/program_messages.h"

namespace qym {

// The numbers ride in the upper half of a 64-bit LParam.
static_assert(sizeof(intptr_t) >= 8);

uint16_t ReportSequence(intptr_t lParam) {
  return uint16_t((uint64_t(lParam) >> kHookReportSeqShift) & kHookReportSeqMask);
}

bool ReportWaits(intptr_t lParam) { return (uint64_t(lParam) & kHookReportWaitsBit) != 0; }

void TTypedAhead::Handled(intptr_t lParam) {
  if (const uint16_t seq = ReportSequence(lParam)) handled_ = seq;
  if (ReportWaits(lParam)) waitedSinceAsked_ = true;
}

uint16_t TTypedAhead::TakeClearance() {
  if (handled_ == told_) return 0;
  told_ = handled_;
  return handled_;
}

uint32_t TTypedAhead::Ask() {
  waitedSinceAsked_ = false;
  if (++asked_ == 0) ++asked_;
  return asked_;
}

void TTypedAhead::Answered(uint32_t n) {
  // The signed difference survives the counter's wrap: 1 after 0xFFFFFFFF differs by 2 and counts
  // as newer, while a late, older answer is ignored.
  if (int32_t(n - answered_) > 0) answered_ = n;
}

}  // namespace qym
