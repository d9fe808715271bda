/*
 * Keeps one open flag per question, cleared by See when the asking tick changes and set by a
 * pause, a deliberate press or Attended.
 */
#include "question_guard.h"

namespace qym::hook {

void QuestionGuard::See(std::uint64_t asking) {
  if (asking == question_) return;
  question_ = asking;
  open_ = false;
}

bool QuestionGuard::Press(std::uint64_t asking, bool inFront, bool deliberate, std::uint64_t now) {
  See(asking);
  const std::uint64_t previous = lastPress_;
  const bool typedBefore = pressed_;
  lastPress_ = now;
  pressed_ = true;
  if (!inFront || asking == 0) return inFront;
  if (open_) return true;
  // The pause counts from the question's appearance at the earliest.
  const std::uint64_t since = typedBefore && previous > asking ? previous : asking;
  // Question at 10000, presses at 10400 and 11900: the second opens it, 1500 after the first.
  // Checking now >= since keeps the unsigned subtraction from wrapping.
  if (deliberate || (now >= since && now - since >= kTypingPause)) open_ = true;
  return open_;
}

void QuestionGuard::Attended(std::uint64_t asking) {
  See(asking);
  if (asking) open_ = true;
}

}  // namespace qym::hook
