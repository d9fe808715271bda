// Helpers of the dialog tests: real X keyboard events typed into modal
// dialogs of this process while their own message loop runs.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/win32/character_keys.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {

// A test of the program's dialogs typed at with real X keys: it starts with
// the program's language library and the start values of the dialog flags,
// and leaves them as it found them; skipped where xdotool cannot type.
class DialogKeysTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the characters of `typed` that the X keymap lacks on keys of their
  // own for this test (CharacterKeys), so xdotool never maps a key while it
  // types. False, saying why, where that cannot be done (and a failure
  // added where it should have been).
  bool TypedCharactersOnKeys(const std::wstring& typed, std::string* why);

 private:
  std::unique_ptr<CharacterKeys> keys_;
};

// Types text with real X key events, any character xdotool can reach
// (characters outside the keymap are mapped on the fly, unless put on keys
// of their own). The text travels in a file, so no command line has to
// carry it.
bool TypeText(const std::wstring& text);

// The visible window of the class that belongs to this process.
HWND OwnWindow(const wchar_t* className, const wchar_t* title = nullptr);

// Acts on a modal window from inside its message loop: each step runs once
// its condition holds, in order. After `giveUpMs` the window in front of
// the program is closed so that a test never waits for ever.
class ModalDriver {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  explicit ModalDriver(std::vector<Step> steps, DWORD giveUpMs = 20000);
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;
  // All steps ran.
  bool Done() const { return next_ == steps_.size(); }
  bool GaveUp() const { return gaveUp_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void OnTick();
  std::vector<Step> steps_;
  size_t next_ = 0;
  ULONGLONG giveUpAt_;
  bool gaveUp_ = false;
  UINT_PTR timer_ = 0;
};

// Steps that type `text` into the focused control, which `shown` reads,
// once `start` holds; the last one holds once the whole text is shown. A
// text that stops short is cleared and typed again (a character outside the
// keymap that has no key of its own is lost now and then: CharacterKeys).
std::vector<ModalDriver::Step> TypeSteps(std::function<bool()> start, const std::wstring& text,
                                         std::function<std::wstring()> shown);

// A step's condition: the window of the class (and title) is visible, in
// front and has X's keyboard focus, so real keys go to it.
std::function<bool()> InFront(const wchar_t* className, const wchar_t* title = nullptr);

// Counts the windows of a class created on this thread while it lives.
class CreatedWindows {
 public:
  explicit CreatedWindows(std::wstring className);
  ~CreatedWindows();
  int Count() const { return count_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  std::wstring className_;
  int count_ = 0;
  HHOOK hook_ = nullptr;
};

}  // namespace qym::test
