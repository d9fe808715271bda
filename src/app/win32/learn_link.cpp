/*
 * Gives the auto-learn controller access to the rest of the main window. Suggestions go out to the
 * phrase menu, and a click or a delete there comes back into the controller; text to be typed goes
 * to the output driver, corrections and learned sentences to the automatic folders. The output,
 * main file, menus and folders are borrowed pointers that start null and are set from outside, so
 * a call that finds its pointer unset leaves that work out instead of failing.
 */
#include "app/win32/learn_link.h"

#include "app/automatic_folders.h"
#include "app/phrase_menus.h"
#include "app/win32/output_link.h"
#include "controls/unicode/message_forms.h"
#include "services/app_name.h"
#include "services/logger.h"
#include "services/translator.h"
#include "store/main_file.h"

namespace qym {

namespace {

// Language texts of the questions about a suggestion.
constexpr int txtAutoLearnCaption = 840;
constexpr int txtDeleteSuggestion = 889;
constexpr int txtInformationCaption = 837;
constexpr int txtAutoLearnSwitchedOff = 893;
constexpr int txtSwitchOff = 894;

// Copies unit by unit, which keeps surrogate pairs intact because wchar_t has 16 bits on Windows.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

// The controller receives `*this` while the link is still being built. It is the last member
// declared, so the others already hold their values by then, and it is destroyed first, while they
// can still be used.
TLearnLink::TLearnLink(HWND mainWindow, TTypingLink& typing, TMainLog& log)
    : mainWindow_(mainWindow), typing_(typing), log_(log), controller_(typing.Monitor(), typing, *this, log) {}

TLearnLink::~TLearnLink() = default;

bool TLearnLink::CanShowMenus() {
  return !typing_.IsFileBusy() && !typing_.Monitor().SwitchedOff() && !typing_.IsMainWindowVisible();
}

std::vector<std::u16string> TLearnLink::MenuTexts() {
  return phraseMenus_ ? phraseMenus_->PhraseMenuTexts() : std::vector<std::u16string>();
}

void TLearnLink::ShowSuggestionMenu(const std::vector<TSuggestionEntry>& entries, const macros::TRect& caret,
                                    const TSuggestionLook& look) {
  if (log_.Debug()) log_.WriteLog(u"Suggestions: " + IntText(int64_t(entries.size())), lcAutoLearn, true);
  if (!phraseMenus_) return;
  // Both callbacks keep `this` and run when the user picks an entry, after this method has
  // returned, so the link has to outlive the menu.
  phraseMenus_->ShowSuggestions(
      entries, caret, look, [this](const std::u16string& text) { controller_.SuggestionClick(text); },
      [this](const std::u16string& text) {
        bool handled = false;
        controller_.SuggestionDelete(text, true, handled);
      });
}

macros::TRect TLearnLink::CaretRect() {
  return typing_.CaretRectOf(typing_.Monitor().GetTargetWindow(), typing_.Monitor().Settings().CaretPositionMode);
}

std::u16string TLearnLink::GetString(int id) { return Translator().GetString(id); }

void TLearnLink::SendBackspaces(int32_t count) {
  if (count > 0) typing_.TargetWindow().Keyboard().SendBackspaces(count);
}

void TLearnLink::TypeText(const std::u16string& text) {
  if (output_) output_->Driver().KeyByKeyPaste(text, {}, {}, false);
}

void TLearnLink::IncPasteCount() {
  if (mainFile_) mainFile_->IncPasteCount(1);
}

void TLearnLink::ClearCancelOutput() {
  if (output_) output_->Driver().SetCancelOutput(false);
}

// Yes or No, with the box that switches auto-learn off.
int TLearnLink::AskDeleteSuggestion(bool& switchOff) {
  // `switchOff` takes the state of the box whichever button closed the dialog, so the caller
  // decides whether a tick counts together with a No.
  const TCheckBoxAnswer answer =
      ShowCheckBoxDialog(nullptr, Translator().GetStringDef(txtAutoLearnCaption, u"Question"),
                         Translator().GetStringDef(txtDeleteSuggestion, u"Delete this suggestion from the dictionary?"),
                         Translator().GetStringDef(txtSwitchOff, u"Switch auto-learn off"), kYesNo, dbNo, false);
  switchOff = answer.checked;
  return answer.result;
}

void TLearnLink::TellAutoLearnOff() {
  // The temporary strings live until the whole call ends, so both pointers stay valid while the
  // box is open.
  MessageBoxW(mainWindow_, Wide(Translator().GetString(txtAutoLearnSwitchedOff)).c_str(),
              Wide(Translator().GetString(txtInformationCaption)).c_str(), MB_OK | MB_ICONINFORMATION);
}

void TLearnLink::BringTargetToFront() {
  typing_.TargetWindow().ActivateTargetWindow(typing_.Monitor().GetTargetWindow(), 0, false);
}

// A correction and a learned sentence go into their automatic lists (the
// log notes their lengths only: what is typed stays out of it).
void TLearnLink::AddCorrection(const std::u16string& text, const std::u16string& autotext) {
  // The autotext's length comes first: an autotext of 4 characters for a text of 5 is logged as "4
  // -> 5 characters".
  if (log_.Debug())
    log_.WriteLog(u"Correction for the autocorrect list: " + IntText(int64_t(autotext.size())) + u" -> " +
                      IntText(int64_t(text.size())) + u" characters",
                  lcAutoLearn, true);
  if (folders_) folders_->AddCorrection(text, autotext);
}

void TLearnLink::OfferLearnedText(const std::u16string& text) {
  if (log_.Debug()) log_.WriteLog(u"Sentence learned: " + IntText(int64_t(text.size())) + u" characters", lcAutoLearn, true);
  if (folders_) folders_->AddLearnedPhrase(text);
}

// Logged without the debug check that guards the other lines here.
void TLearnLink::ReportStoreProblem(const std::u16string& text) { Logger().Log(text, true, lcAutoLearn); }

}  // namespace qym
