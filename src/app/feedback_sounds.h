// The seven feedback sounds: a sound whose file exists plays from the file,
// otherwise the system beep of its type sounds.
#pragma once

#include <string>

namespace qym {

// Beep types (the message-box icon values of the system).
enum TBeepType : unsigned {
  btSimple = 0,
  btHand = 0x10,
  btQuestion = 0x20,
  btExclamation = 0x30,
  btAsterisk = 0x40,
};

class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  virtual bool FileExists(const std::u16string& fileName) = 0;
  // Plays the file without waiting for its end.
  virtual void PlayFile(const std::u16string& fileName) = 0;
  virtual void Beep(TBeepType type) = 0;
};

struct TSoundSettings {
  bool BeepAutotext = false;
  // The expert switch ("-hidden").
  bool Expert = false;
  std::u16string BeepFile;
  std::u16string BeepSkipFile;
  std::u16string BeepNextSkipFile;
  std::u16string BeepCorrectFile;
  std::u16string BeepFoundFile;
  std::u16string BeepPopupFile;
  std::u16string BeepALPopupFile;
};

class TFeedbackSounds {
 public:
  explicit TFeedbackSounds(ISoundPlayer& player) : player_(player) {}

  TSoundSettings& Settings() { return settings_; }
  const TSoundSettings& Settings() const { return settings_; }

  // `PlayAutotextSound`: with "BeepAutotext" (also without a file name).
  void PlayAutotextSound();
  // The others need the expert switch and a file name.
  void PlaySkipSound();
  void PlayNextSkipSound();
  void PlayCorrectSound();
  // Only while "BeepAutotext" is off and no popup sound is set.
  void PlayFoundSound();
  void PlayPopupSound();
  void PlayAutoLearnPopupSound();

 private:
  void Play(const std::u16string& fileName, TBeepType type);
  void PlayExpert(const std::u16string& fileName, TBeepType type);

  ISoundPlayer& player_;
  TSoundSettings settings_;
};

}  // namespace qym
