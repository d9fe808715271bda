// The program as the importers see it, recorded: busy state, progress,
// questions (answered as the test says), messages, the editor's selection
// and the waits; and the phrases an import made, as lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "editor/phrase_import.h"
#include "store/folders.h"
#include "store/phrases.h"

namespace qym::testing {

class FakeImportHost : public IImportHost {
 public:
  void Busy(bool busy) override { calls.push_back(busy ? "busy" : "idle"); }
  void ShowProgress(int textNumber) override { calls.push_back("progress " + std::to_string(textNumber)); }
  void HideProgress() override { calls.push_back("progress hidden"); }
  void ProcessMessages() override { ++messages; }
  bool Ask(int textNumber, int captionNumber) override {
    calls.push_back("ask " + std::to_string(textNumber) + " " + std::to_string(captionNumber));
    return answer;
  }
  void Tell(int textNumber, int captionNumber) override {
    calls.push_back("tell " + std::to_string(textNumber) + " " + std::to_string(captionNumber));
  }
  void ShowError(const std::u16string& text) override { calls.push_back("error " + WideStringToUTF8(text)); }
  void ShowImported(TCustomQymData& item) override { calls.push_back("show " + WideStringToUTF8(item.Description())); }
  void Wait(int milliseconds) override {
    if (apart) ++waitsApart;
    else calls.push_back("wait " + std::to_string(milliseconds));
  }
  void OfferCancel(std::function<void()> cancel) override {
    apart = bool(cancel);
    if (cancel) {
      cancels.push_back(cancel);
      if (cancelAtOnce) cancel();
    }
  }

  // The calls other than the message pumping and the waits while work
  // runs apart, in order.
  std::vector<std::string> calls;
  int messages = 0;
  bool apart = false;
  int waitsApart = 0;
  // The Cancel each run of work offered; pressed at once when asked.
  std::vector<std::function<void()>> cancels;
  bool cancelAtOnce = false;
  // The answer to every question.
  bool answer = false;
};

// "description = text [autotext]" of every phrase directly in a folder.
inline std::vector<std::string> PhraseLines(const TCustomQymFolder* folder) {
  std::vector<std::string> out;
  for (const TCustomQymData* c = folder->FirstChild(); c; c = c->Next()) {
    if (!c->IsPhrase()) continue;
    const auto* p = static_cast<const TQymPhrase*>(c);
    out.push_back(WideStringToUTF8(p->Description()) + " = " + WideStringToUTF8(p->GetText(false)) + " [" +
                  WideStringToUTF8(p->Autotext()) + "]");
  }
  return out;
}

}  // namespace qym::testing
