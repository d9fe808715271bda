// Feedback sounds from files, or the system's beeps.
#pragma once

#include "app/feedback_sounds.h"

namespace qym {

class TWin32SoundPlayer final : public ISoundPlayer {
 public:
  bool FileExists(const std::u16string& fileName) override;
  void PlayFile(const std::u16string& fileName) override;
  void Beep(TBeepType type) override;
};

}  // namespace qym
