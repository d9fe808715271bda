// Whether a key the user presses while the program asks a question of an
// output goes to the question or waits for the output's target.
//
// Nobody stops typing the instant a window appears: the keys of a sentence
// typed on through a question's appearance belong to the target, and a
// letter of them must never answer the question. So while the program
// asks (`Asking`), the user's presses go on waiting for the target, as
// those typed before the question showed do, for as long as the user
// keeps typing: a press goes to the question only after a pause in the
// typing (`kTypingPause`, counted from the later of the question's
// appearance and the press before) or as a deliberate act (Escape, a chord
// with Alt, a click into the question). From then on everything goes to
// the question until it closes. The hook keeps the waiting keys in its
// gate (key_gate.h); they reach the target after the output.
//
//   the user types  s e e ␣ b t w ␣ a n d ...   (the question shows at "a")
//   hook            a n d ... wait for the target like the keys before;
//                   the user stops, reads, then Tab Enter: those go to
//                   the question
//
// Windows the user types an answer into (the input window, a form, a
// phrase menu) are no questions of this kind: there the keys go to the
// window in front as before. Portable: no Windows types, nothing throws.
#pragma once

#include <cstdint>

namespace qym::hook {

class QuestionGuard {
 public:
  // A pause in the typing this long ends the run of keys typed on through
  // the question's appearance.
  static constexpr std::uint64_t kTypingPause = 1500;

  // A user's key press arrives at the hook at `now`. `asking`: the tick at
  // which the program began to ask the question that shows (0: none);
  // `inFront`: a window of the program is in front while an output waits;
  // `deliberate`: Escape or a chord with Alt (not AltGr). True when the
  // press goes to the window in front, false when it waits for the target.
  bool Press(std::uint64_t asking, bool inFront, bool deliberate, std::uint64_t now);
  // The user clicked into the question: the keys that follow are its.
  void Attended(std::uint64_t asking);

 private:
  // The question seen last (the tick it began at), and whether the user
  // has turned to it.
  void See(std::uint64_t asking);
  std::uint64_t question_ = 0;
  bool open_ = false;
  // The last press of the user, and whether there was one.
  std::uint64_t lastPress_ = 0;
  bool pressed_ = false;
};

}  // namespace qym::hook
