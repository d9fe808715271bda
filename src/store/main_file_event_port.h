// The 32 events through which the phrase tree reports to the main window,
// in the order the main file declares them. The main window implements the
// interface; every event has an empty default, so an implementation
// overrides what it handles. The main file reaches the events only through
// `TQymMainFile::Events`; with no events object set, nothing is reported.
#pragma once

#include <string>
#include <vector>

namespace qym {

class IMenuEntry;
class TCustomQymData;
class TCustomQymFolder;
class TCustomQymFile;

// What the popup menu reports when dragging starts in a floating tool bar:
// the entry under the mouse, the point, and the kind of drag the handler
// chooses (0 none, 1 a drag the menu tracks itself, 2 a system drag the
// handler started).
struct TToolbarDragStart {
  IMenuEntry* Source = nullptr;
  int X = 0;
  int Y = 0;
  int DragType = 0;
};

// What the popup menu reports when something is dropped onto a tool bar:
// the tool bar's folder, the entry under the drop point, the dropped text or file names, the key
// state, the point, and whether the drop is taken.
struct TToolbarDrop {
  TCustomQymFolder* Folder = nullptr;  // the tool bar's folder
  IMenuEntry* Entry = nullptr;
  std::u16string Text;
  // The formatted forms as dropped: RTF and "HTML Format", 8-bit.
  std::string Rtf, Html;
  std::vector<std::u16string> Files;
  int KeyState = 0;
  int X = 0;
  int Y = 0;
  bool Accepted = false;
};

class IMainFileEvents {
 public:
  virtual ~IMainFileEvents() = default;

  // 1. A phrase was chosen in a popup menu or a tool bar.
  virtual void OnPopupItemClick(IMenuEntry& entry, TCustomQymData& item) {}
  // 2. An item is to be shown in the editor.
  virtual void OnShowItem(IMenuEntry& entry, TCustomQymData& item) {}
  // 3. "Insert new phrase from Clipboard" was chosen in a folder's submenu.
  virtual void OnNewPhraseFromClipboard(IMenuEntry& entry, TCustomQymFolder& folder) {}
  // 4, 5. A server connection was established or ended.
  virtual void OnConnected(TCustomQymFile& file) {}
  virtual void OnDisconnected(TCustomQymFile& file) {}
  // 6. Writability or configurability of the files changed.
  virtual void OnRightsChanged(bool anyWritable, bool configurable) {}
  // 7. A network failure of a server file (its status code).
  virtual void OnNetworkError(TCustomQymFile& file, int code) {}
  // 8. A message of the server (its status code).
  virtual void OnServerMessage(TCustomQymFile& file, int code) {}
  // 9. The server answered the registration.
  virtual void OnRegistered(TCustomQymFile& file, bool accepted) {}
  // 10, 11. The server starts sending the file; the file has been read.
  virtual void OnDownloadStart(TCustomQymFile& file) {}
  virtual void OnDownloadEnd(TCustomQymFile& file) {}
  // 12. Whether a file is read-only changed.
  virtual void OnFileStateChanged(TCustomQymFile& file) {}
  // 13. The server reports the file locked, or no longer locked, by another user.
  virtual void OnLockChanged(TCustomQymFile& file, bool locked) {}
  // 14. The server says whether it wants savings statistics.
  virtual void OnDoStatsChanged(TCustomQymFile& file, bool enabled) {}
  // 15. An item or a file changed (its editor view is reloaded).
  virtual void OnItemChanged(TCustomQymData& item) {}
  // 16, 17. A file starts loading; a file finished loading.
  virtual void OnLoadStart(TCustomQymFile& file) {}
  virtual void OnLoaded(TCustomQymFile& file) {}
  // 18, 19. A save starts; a save ended or an upload finished.
  virtual void OnSaveStart(TCustomQymFile& file) {}
  virtual void OnSaveEnd(TCustomQymFile& file) {}
  // A save to the phrase server was refused or its connection ended before
  // the server confirmed it: `text` says which file, which server and why.
  // The edits stay and are sent again once the connection is back.
  virtual void OnUploadFailed(TCustomQymFile& file, const std::u16string& text) {}
  // The server's copy changed while edits of the file waited to be sent
  // again: true keeps the edits as a phrase file of their own, false lets
  // them go; the server's copy is loaded either way.
  virtual bool OnServerCopyChanged(TCustomQymFile& file) { return true; }
  // The unsent edits were kept as the phrase file `path`.
  virtual void OnEditsKeptAsCopy(TCustomQymFile& file, const std::u16string& path) {}
  // 20. Discovery found a phrase server.
  virtual void OnServerFound(const std::u16string& address) {}
  // Discovery found a phrase server at `found` (the answer came from the
  // numeric `sender`) on another host than the one `file` uses (its
  // `Server`, empty when it has none): whether the user lets the file move
  // there. Nobody asked: no.
  virtual bool OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found, const std::u16string& sender) {
    return false;
  }
  // 21. A log line; code 0 information, -1 trace, 35..39 failures of the
  // phrase files.
  virtual void OnLog(const std::u16string& text, int code) {}
  // 22. An item loses its tree node.
  virtual void OnItemRemoved(TCustomQymData& item) {}
  // 23, 24. A file is about to be emptied; emptying ended.
  virtual void OnClearStart(TCustomQymFile& file) {}
  virtual void OnClearEnd(TCustomQymFile& file) {}
  // 25. A file became, or stopped being, a phrase-server file.
  virtual void OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) {}
  // 26. An automatic list was deleted (0 clipboard, 1 auto-learn, 2 last
  // used, 3 autocorrect).
  virtual void OnListRemoved(int kind) {}
  // 27. An automatic list was created; the handler sets its options.
  virtual void OnListCreated(int kind, TCustomQymFile& list) {}
  // 28. The server wants a password and none is remembered; the handler
  // fills `password` (retry: the last one was refused).
  virtual void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) {}
  // Whether the user can be asked for a server's password now. While not
  // (the program is still starting), the question waits, and with it the
  // connection that wants the password; everything else goes on.
  virtual bool CanAskPassword() { return true; }
  // 29. The server wants a password and none was given.
  virtual void OnPasswordMissing(TCustomQymFile& file, int value) {}
  // 30. The item count of the main file changed.
  virtual void OnCountChanged(TCustomQymFile& file) {}
  // 31. Dragging starts in a floating tool bar.
  virtual void OnToolbarDragStart(TToolbarDragStart& drag) {}
  // 32. Something is dropped onto a tool bar folder.
  virtual void OnToolbarDrop(TToolbarDrop& drop) {}
};

}  // namespace qym
