// A macro host that outputs nothing, never waits and shows no dialog: what
// benchmarks and fuzz targets give the macro engine when only the engine
// is to run. It counts the characters it was asked to output.
#pragma once

#include <cstddef>
#include <vector>

#include "macros/macro_port.h"

namespace qym::testing_support {

class TNullMacroHost final : public macros::IMacroOutput,
                             public macros::IOutputControl,
                             public macros::ITargetActivation,
                             public macros::IMacroMessages,
                             public macros::IMacroForms {
 public:
  // Every role of the engine's host; no phrase store.
  macros::TMacroHost Roles() { return macros::TMacroHost{*this, *this, *this, *this, *this}; }

  void ClipboardPaste(const std::u16string& text, bool) override { output_ += text.size(); }
  void KeyByKeyPaste(const std::u16string& text, bool) override { output_ += text.size(); }
  void PasteImageFile(const std::u16string&) override {}
  void PlaySimKeys(const macros::SimRec&) override {}
  bool ExecutePhrase(macros::IMacroItem&, bool, bool, const std::u16string&, const std::u16string&) override {
    return false;
  }
  bool IsOutputCancelled() override { return false; }
  void SetCancelOutput(bool) override {}
  void QuestionWindow(bool) override {}
  void TargetMayChange() override {}
  void TargetTakesOutput() override {}
  void ChangeTargetChangeLock(int) override {}
  WindowHandle GetTargetWindow() override { return 0; }
  void ActivateTarget(int) override {}
  int GetKeyDelay() override { return delay_; }
  void SetKeyDelay(int ms) override { delay_ = ms; }
  void WaitMs(int) override {}
  bool IsOptionalDialogEnabled(int) override { return false; }
  int ShowOptionalDialogText(int, const std::u16string&) override { return 0; }
  std::u16string GetString(int) override { return {}; }
  bool ExecuteFormMacros(std::u16string&, std::vector<std::u16string>&) override { return true; }

  // The characters pasted or typed so far.
  size_t OutputLength() const { return output_; }

 private:
  int delay_ = 0;
  size_t output_ = 0;
};

}  // namespace qym::testing_support
