// What the phrase output asks of the program around it, one interface per
// role: the program's own windows (the main window, a folder's phrase menu,
// the form dialog and the macros' run-time windows), the records an output
// leaves (last-used list, savings, the main phrase file's counter and
// save), auto-learn, content that needs the system to become clipboard
// data (pictures, embedded documents), and the logged-on user. The output
// link of the main window implements them all; a test fakes the ones it
// watches. Every member has a harmless default, so an implementation
// overrides what it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard_port.h"
#include "app/typed_buffers.h"
#include "base/text_convert.h"
#include "macros/form_macros.h"
#include "macros/macro_port.h"
#include "macros/target_window.h"

namespace qym {

class TCustomQymFolder;
class TQymData;
class TQymPhrase;

// A phrase larger than an output takes without asking: its description
// and autotext, and its size (characters of plain text, or bytes of
// formatted content).
struct TLargeOutputQuestion {
  std::u16string Phrase;
  std::u16string Autotext;
  int64_t Size = 0;
  bool Formatted = false;
};

// A start asked for by a phrase of a file the user did not make here:
// the phrase (description and autotext), where its file lies, and exactly
// what would start (`TStartRequest`: the macro's row, the program,
// document, folder or address, its parameters and working folder).
struct TStartQuestion {
  std::u16string Phrase;
  std::u16string Autotext;
  std::u16string Place;
  macros::TStartRequest Start;
};

// The program's windows an output shows or brings forward.
class IOutputWindows {
 public:
  virtual ~IOutputWindows() = default;
  // The program's main window.
  virtual WindowHandle OwnWindow() { return 0; }
  // The program's own window to the foreground.
  virtual void BringOwnWindowToFront() {}
  // The folder's items as the phrase menu at the caret (`ShowPopupMenu`):
  // mode 1 a menu of matches, 2 a menu from a hotkey.
  virtual void ShowFolderPopup(TCustomQymFolder& /*folder*/, const macros::TRect& /*caret*/, int /*mode*/,
                               std::u16string_view /*appName*/, bool /*withNewItem*/) {}
  // The form dialog of the form macros; none: form macros stay as written.
  virtual macros::IFormDialog* FormDialog() { return nullptr; }
  // Closes the run-time input and calendar windows (cancelled).
  virtual void CloseRunTimeDialogs() {}
  // Whether `wnd` belongs to the program that owns `target`: the target
  // itself, or a dialog of the same program.
  virtual bool SameProgram(WindowHandle wnd, WindowHandle target) { return wnd == target; }
  // The desktop's own window: in front, no program has the keyboard.
  virtual bool IsDesktop(WindowHandle /*wnd*/) { return false; }
  // While a window of the running phrase asks the user, keys the output
  // sent that the target had not taken yet when the window took the
  // keyboard reach the program instead: they are kept back from its
  // windows (`KeepStrayKeys` true) and sent again, in order, once the
  // target is back in front (`ResendStrayKeys`, which also stops keeping).
  virtual void KeepStrayKeys(bool /*keep*/) {}
  virtual void ResendStrayKeys() {}
  // Asks whether a phrase this large is output; true: it is.
  virtual bool ConfirmLargeOutput(const TLargeOutputQuestion& /*question*/) { return true; }
  // Asks whether a phrase of a file the user did not make here may start
  // what it asks for; nothing starts unless the user allows it.
  virtual bool ConfirmStart(const TStartQuestion& /*question*/) { return false; }
};

// What an output leaves behind in the program's lists and files.
class IOutputRecords {
 public:
  virtual ~IOutputRecords() = default;
  // The item joins the front of the last-used list.
  virtual void AddLastUsedPhrase(TQymData& /*item*/) {}
  // The statistics count the keystrokes the output saved.
  virtual void UpdateSavings() {}
  // The main phrase file's paste counter grows.
  virtual void IncPasteCount(int /*n*/) {}
  // Saves the main phrase file with its included files, not the automatic
  // lists, when it is modified.
  virtual void FlushMainFile() {}
};

// Auto-learn around an output: what the output types is learned, and the
// sentence goes on after it.
class IOutputLearning {
 public:
  virtual ~IOutputLearning() = default;
  virtual bool IsLearnAllowed(std::u16string_view /*appName*/) { return false; }
  virtual void RemoveLastWord() {}
  virtual void FinishLearnSentence(AutoWordRec& /*buffer*/, bool /*commit*/) {}
  virtual void LearnOutputText(std::u16string_view /*text*/, int /*weight*/) {}
  // After an output that ends a word, the suggestions for the next word at
  // the caret.
  virtual void ShowSuggestionsAfterOutput() {}
};

// Content that only the system can turn into clipboard data.
class IClipboardContent {
 public:
  virtual ~IClipboardContent() = default;
  // A picture phrase as an enhanced metafile; false when it cannot be made.
  virtual bool PictureAsMetafile(const TQymPhrase& /*phrase*/, TClipboardFormatData& /*metafile*/) { return false; }
  // A picture file as an enhanced metafile (the picture-file macro).
  virtual bool PictureFileAsMetafile(const std::u16string& /*fileName*/, TClipboardFormatData& /*metafile*/) {
    return false;
  }
  // An embedded document's content put on the clipboard by its program;
  // true when the paste key is due.
  virtual bool CopyDocumentToClipboard(const std::string& /*documentBytes*/) { return false; }
};

// The logged-on Windows user, owner of the phrases an output makes
// (a temporary phrase, the phrases and folders the macros create).
class ICurrentUser {
 public:
  virtual ~ICurrentUser() = default;
  virtual std::u16string CurrentUserName() { return {}; }
};

}  // namespace qym
