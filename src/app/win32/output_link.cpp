#include "app/win32/output_link.h"

#include "app/learn_controller.h"
#include "app/phrase_menus.h"
#include "app/win32/ole_document.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "base/file_paths.h"
#include "services/app_name.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "services/win32/system_info.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {

TOutputLink::TOutputLink(HWND mainWindow, TTypingLink& typing, TMainLog& log)
    : mainWindow_(mainWindow), typing_(typing), log_(log), clipboard_(mainWindow) {
  driver_ = std::make_unique<TPasteDriver>(TPasteDriverPorts{typing.Monitor(), typing.TargetWindow(), clipboard_,
                                                             typing, typing.Sounds(), log, *this});
  // Focus changes do not move the target while a macro switches windows.
  typing.SetMacroRunningQuery([this] { return driver_->TargetChangeLock() > 0; });
  // Escape stops a running output.
  typing.SetCancelOutputAction([this] { driver_->SetCancelOutput(true); });
}

TOutputLink::~TOutputLink() {
  typing_.SetMacroRunningQuery(nullptr);
  typing_.SetCancelOutputAction(nullptr);
  // A phrase still waiting on the clipboard stays there for other programs.
  clipboard_.RenderAll();
}

bool TOutputLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (clipboard_.HandleMessage(msg, wParam)) return true;
  switch (msg) {
    case WM_PastePhrase:
      try {
        driver_->WMPastePending();
      } catch (const std::exception& e) {
        // The driver logs its own failures; nothing reaches the window.
        log_.WriteError(u"Error occured while pasting a phrase: ", e.what(), enPastePhrase);
      }
      return true;
    case WM_HookChar:
      return driver_->DeferTyping(true, wParam, lParam);
    case WM_HookKey:
      return driver_->DeferTyping(false, wParam, lParam);
    case WM_HookPing:
      driver_->NoteHookPing();
      return false;
    default:
      return false;
  }
}

void TOutputLink::ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect& caret, int mode,
                                  std::u16string_view appName, bool withNewItem) {
  if (phraseMenus_) phraseMenus_->ShowFolderPopup(folder, caret, mode, appName, withNewItem);
}

void TOutputLink::IncPasteCount(int n) {
  if (mainFile_) mainFile_->IncPasteCount(n);
}

// Each file saves itself only when modified: a variable stepped in an
// included file is saved too.
void TOutputLink::FlushMainFile() {
  if (mainFile_) mainFile_->Flush(false);
}

bool TOutputLink::PictureAsMetafile(const TQymPhrase& phrase, TClipboardFormatData& metafile) {
  metafile.Format = cfEnhMetafile;
  metafile.Kind = TClipboardKind::EnhMetafile;
  return PictureToMetafileBytes(phrase.ImageBytes(), phrase.ImageFormat(), metafile.Bytes);
}

bool TOutputLink::PictureFileAsMetafile(const WideString& fileName, TClipboardFormatData& metafile) {
  metafile.Format = cfEnhMetafile;
  metafile.Kind = TClipboardKind::EnhMetafile;
  std::string bytes;
  try {
    TUniMemoryStream file;
    file.LoadFromFile(fileName);
    bytes.assign(file.View());
  } catch (const std::exception&) {
    return false;
  }
  return PictureToMetafileBytes(bytes, WideExtractFileExt(fileName), metafile.Bytes);
}

bool TOutputLink::CopyDocumentToClipboard(const std::string& documentBytes) {
  return CopyDocumentContentToClipboard(documentBytes);
}

WideString TOutputLink::GetString(int id) { return Translator().GetString(id); }

int TOutputLink::ShowOptionalDialogText(int, const WideString& message) {
  const std::wstring text(message.begin(), message.end());
  const std::wstring caption(AppName().begin(), AppName().end());
  return MessageBoxW(mainWindow_, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

std::u16string TOutputLink::CurrentUserName() {
  return StringToWideStringEx(GetCurrentUserName(), GetACP());
}

bool TOutputLink::IsLearnAllowed(std::u16string_view appName) {
  return learner_ && learner_->IsActive() && learner_->IsAppAllowed(appName);
}

void TOutputLink::RemoveLastWord() {
  if (learner_) learner_->RemoveRemovedWord();
}

void TOutputLink::FinishLearnSentence(AutoWordRec& buffer, bool commit) {
  if (learner_) learner_->FinishLearnSentence(buffer, commit);
}

void TOutputLink::LearnOutputText(std::u16string_view text, int weight) {
  if (learner_) learner_->LearnOutputText(text, weight);
}

void TOutputLink::ShowSuggestionsAfterOutput() {
  if (learner_) learner_->ShowSuggestionsAfterOutput();
}

}  // namespace qym
