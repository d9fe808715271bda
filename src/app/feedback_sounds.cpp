/*
 * Passes each event through its checks on the settings and then to `Play`, which chooses between
 * the file and the beep.
 */
#include "app/feedback_sounds.h"

namespace qym {

void TFeedbackSounds::Play(const std::u16string& fileName, TBeepType type) {
  if (!fileName.empty() && player_.FileExists(fileName))
    player_.PlayFile(fileName);
  else
    player_.Beep(type);
}

void TFeedbackSounds::PlayExpert(const std::u16string& fileName, TBeepType type) {
  // An empty name stops here, so the beep in `Play` is reached only for a named file that does not
  // exist.
  if (settings_.Expert && !fileName.empty()) Play(fileName, type);
}

void TFeedbackSounds::PlayAutotextSound() {
  if (settings_.BeepAutotext) Play(settings_.BeepFile, btExclamation);
}

void TFeedbackSounds::PlaySkipSound() { PlayExpert(settings_.BeepSkipFile, btHand); }

void TFeedbackSounds::PlayNextSkipSound() { PlayExpert(settings_.BeepNextSkipFile, btQuestion); }

void TFeedbackSounds::PlayCorrectSound() { PlayExpert(settings_.BeepCorrectFile, btAsterisk); }

void TFeedbackSounds::PlayFoundSound() {
  // Only the popup file's name is tested, so a name without a file also silences this sound.
  if (!settings_.BeepAutotext && settings_.BeepPopupFile.empty())
    PlayExpert(settings_.BeepFoundFile, btSimple);
}

void TFeedbackSounds::PlayPopupSound() { PlayExpert(settings_.BeepPopupFile, btSimple); }

void TFeedbackSounds::PlayAutoLearnPopupSound() { PlayExpert(settings_.BeepALPopupFile, btSimple); }

}  // namespace qym
