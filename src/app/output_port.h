// What the phrase output asks of the main window around it: the phrase
// menus, the last-used list, statistics and auto-learn after an output, the
// main phrase file, content that needs the system to become clipboard data
// (pictures, embedded documents), and the dialogs of the macros. Every
// member has a harmless default, so a host implements what it has.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard_port.h"
#include "app/typed_buffers.h"
#include "base/text_convert.h"
#include "macros/form_macros.h"
#include "macros/target_window.h"

namespace qym {

class TCustomQymFolder;
class TQymData;
class TQymPhrase;

class IOutputHost {
 public:
  virtual ~IOutputHost() = default;

  // The program's main window.
  virtual WindowHandle OwnWindow() { return 0; }
  // The folder's items as the phrase menu at the caret (`ShowPopupMenu`):
  // mode 1 a menu of matches, 2 a menu from a hotkey.
  virtual void ShowFolderPopup(TCustomQymFolder& /*folder*/, const macros::TRect& /*caret*/, int /*mode*/,
                               std::u16string_view /*appName*/, bool /*withNewItem*/) {}
  // The program's own window to the foreground.
  virtual void BringOwnWindowToFront() {}
  // `AddLastUsedPhrase`.
  virtual void AddLastUsedPhrase(TQymData& /*item*/) {}
  // `ShowSuggestionsAfterOutput`, `UpdateSavings`.
  virtual void ShowSuggestionsAfterOutput() {}
  virtual void UpdateSavings() {}
  // The main phrase file's paste counter grows.
  virtual void IncPasteCount(int /*n*/) {}
  // Saves the main phrase file with its included files, not the automatic
  // lists, when it is modified.
  virtual void FlushMainFile() {}

  // Auto-learn.
  virtual bool IsLearnAllowed(std::u16string_view /*appName*/) { return false; }
  virtual void RemoveLastWord() {}
  virtual void FinishLearnSentence(AutoWordRec& /*buffer*/, bool /*commit*/) {}
  virtual void LearnOutputText(std::u16string_view /*text*/, int /*weight*/) {}

  // A picture phrase as an enhanced metafile; false when it cannot be made.
  virtual bool PictureAsMetafile(const TQymPhrase& /*phrase*/, TClipboardFormatData& /*metafile*/) { return false; }
  // A picture file as an enhanced metafile (the picture-file macro).
  virtual bool PictureFileAsMetafile(const std::u16string& /*fileName*/, TClipboardFormatData& /*metafile*/) {
    return false;
  }
  // An embedded document's content put on the clipboard by its program;
  // true when the paste key is due.
  virtual bool CopyDocumentToClipboard(const std::string& /*documentBytes*/) { return false; }

  // The dialogs of a running phrase.
  virtual bool IsOptionalDialogEnabled(int /*id*/) { return true; }
  virtual int ShowOptionalDialogText(int /*id*/, const std::u16string& /*message*/) { return 0; }
  virtual std::u16string GetString(int /*id*/) { return {}; }
  // The form dialog of the form macros; none: form macros stay as written.
  virtual macros::IFormDialog* FormDialog() { return nullptr; }
  // Closes the run-time input and calendar windows (cancelled).
  virtual void CloseRunTimeDialogs() {}
  // The logged-on Windows user (owner of a temporary phrase).
  virtual std::u16string CurrentUserName() { return {}; }
};

}  // namespace qym
