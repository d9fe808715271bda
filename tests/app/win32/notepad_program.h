// The fixture of the program tests that type into notepad: the program
// itself (quillorymatic.exe with its own default settings, and its log) on
// a phrase file, and Wine's notepad in front.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"

namespace qym::test {

class ProgramWithNotepad : public testing::Test {
 protected:
  void Start(const std::vector<HarnessPhrase>& phrases) {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    notepad_ = std::make_unique<Notepad>();
    ASSERT_TRUE(notepad_->Ready()) << "notepad did not start";
    HarnessOptions options;
    options.program = true;
    program_ = StartExpander(phrases, options);
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(notepad_->Activate()) << "notepad did not come to the front";
  }
  // Notepad's edit control.
  HWND Edit() const { return FindWindowExW(notepad_->Window(), nullptr, L"Edit", nullptr); }
  void TearDown() override {
    // An output still running ends with the program.
    program_.reset();
    notepad_.reset();
  }

  std::unique_ptr<Notepad> notepad_;
  std::unique_ptr<Expander> program_;
};

}  // namespace qym::test
