// What the item model reads from the rest of the program, in three parts:
// the settings values it depends on ("CharsBefore", "CharsAfter",
// "TakeClbFrom"...), which the settings file fills; the environment
// (interface texts, clocks, waiting, names, the stored form of files); and
// the callbacks into the main window. The main window fills them at start. The folders (the program's temporary folder where the pictures
// of HTML phrases lie, the documents and user-data folders) are the
// process-wide values of services/process_folders.h, settled at start.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "store/shared_text.h"

namespace qym {

class IFileOperations;
class IPhraseContainer;
class IServerConnection;
class IOnlineDownload;
class IDiscoveryThread;
class TCustomQymFile;
class TQymMainFile;

// Language texts the item model uses.
enum TStoreText : int {
  txtDefaultAutomaticList = 330,  // 330..333: clipboard, auto-learn, last used, autocorrect
  txtIncludedFileNotLoaded = 335,
  txtToolbarInfo = 707,
  txtNewPhraseFromClipboard = 712,
  txtOnlineFileUnavailable = 899,
  txtMainFileCreateRefused = 900,
  txtIncludedFileRefused = 901,
  txtLoadSaveError = 904,
  txtMainFileDescription = 1000,
  txtNewPhrase = 1001,
  txtIncludedFile = 1004,
  txtNewFolder = 1005,
  txtNewVariable = 1006,
  // A save to a phrase server the server did not confirm ("%file%",
  // "%server%"; "%reply%" the refusal's code).
  txtUploadRefused = 2605,
  txtUploadLost = 2606,
};

// Every text number the item model reads: 330..333 and the numbers above.
inline constexpr int kStoreTextNumbers[] = {
    txtDefaultAutomaticList,     txtDefaultAutomaticList + 1, txtDefaultAutomaticList + 2,
    txtDefaultAutomaticList + 3, txtIncludedFileNotLoaded,    txtToolbarInfo,
    txtNewPhraseFromClipboard,   txtOnlineFileUnavailable,    txtMainFileCreateRefused,
    txtIncludedFileRefused,      txtLoadSaveError,            txtMainFileDescription,
    txtNewPhrase,                txtIncludedFile,             txtNewFolder,
    txtNewVariable,              txtUploadRefused,            txtUploadLost,
};

// The settings values the item model reads. The settings file fills them
// at start ("Expert", "General", "Network", "Hidden" keys); the defaults are
// the settings' own defaults.
struct TStoreSettingValues {
  // Default boundary sets of new items; boundary mode 2 compares with them.
  TSharedText CharsBefore;
  TSharedText CharsAfter;
  // A phrase is typed key by key up to this many characters (1: never).
  int TakeClbFrom = 300;
  // "Network": threads are waited for when they end; how long a connection
  // may take. "General": savings statistics are sent to servers.
  bool WaitThreadsTerminate = true;
  int ConnectTimeout = 1000;
  bool DoStats = true;
  // "Network": the phrase-server client's time-outs and pauses, and the
  // discovery's question interval, in milliseconds; where the discovery's
  // question is broadcast.
  int ReadTimeout = 30000;
  int WaitTimeout = 1500;
  int RetryRegister = 3000;
  int RetryConnect = 2000;
  int RetryPass = 500;
  int RetryPassCancel = 5000;
  int UdpTimeout = 1500;
  std::u16string BroadcastAddress = u"255.255.255.255";
  // The hotkeys an automatic list gets when it is made without a file
  // ("CCFolderHK", "ALFolderHK", "LFFolderHK"; the autocorrect list gets
  // none).
  uint16_t NewListHotkeys[3] = {0, 0, 0};
};

// What the item model needs of the machine and the program around it:
// texts, clocks, waiting, names, the stored form of files and the steps of
// a save. The program sets it up at start; tests put their own in.
struct TStoreEnvironment {
  // Text number n of the interface language.
  std::function<std::u16string(int)> GetString;
  // The long form of a path (the identity where paths have one form).
  std::function<std::u16string(const std::u16string&)> ExpandLongPath;
  // The current local time; the system clock when not set.
  std::function<double()> Clock;
  // The Windows user and computer names and the drive id of a drive letter
  // (written into the file header for information).
  std::u16string WindowsUserName;
  std::u16string ComputerName;
  // The name a phrase server knows this machine by: the terminal-services
  // client's name and "_TS" in a remote session, else the computer name
  // (which stands in when this is empty).
  std::u16string ClientName;
  std::function<std::u16string(char16_t)> DriveSerialText;
  // Waiting on the user-interface thread: runs pending window messages and
  // synchronised calls of the worker threads; a millisecond tick count; a
  // pause. Defaults: the synchronised calls only, the steady clock, a sleep.
  std::function<void()> ProcessMessages;
  // Answers the messages other programs and threads send to the program's
  // windows while a long load runs, so that the program never looks hung;
  // posted messages wait for the message loop. None: nothing is answered.
  std::function<void()> AnswerMessages;
  std::function<uint64_t()> TickCount;
  std::function<void(unsigned)> Sleep;
  // How long a thread that works for a file may take to end once told to.
  unsigned ThreadJoinBound = 5000;
  // Set when the drive that holds the program is being removed: from then
  // on nothing is saved.
  bool ProgramDriveRemoved = false;
  // The stored form around the XML document (the archive,
  // `ZipPhraseContainer()`, which the program installs at start); none:
  // plain XML only.
  IPhraseContainer* Container = nullptr;
  // The program file's version major.minor.release, written into the
  // archive comment; empty: the version this program was built as.
  std::u16string ProgramVersion;
  // The steps of a save (a test installs its own); none: the system's.
  IFileOperations* FileOperations = nullptr;
};

// What the item model asks of the main window and the network client.
struct TStoreCallbacks {
  // Posts a message to the main window (`WM_FileLoadError`,
  // `WM_FileLoadWarning`) with its WParam.
  std::function<void(unsigned message, uintptr_t wParam)> PostToMainWindow;
  // An error box without owner window (caption, text); none: nothing is
  // shown (the log has the error).
  std::function<void(const std::u16string& caption, const std::u16string& text)> ShowErrorBox;
  // The phrase-server client: makes the connection of a server file; none:
  // server files stay unconnected.
  std::function<std::unique_ptr<IServerConnection>(TCustomQymFile&)> ServerConnector;
  // Server discovery: starts the discovery thread of the main file with the
  // two ports; none: no discovery runs.
  std::function<std::unique_ptr<IDiscoveryThread>(TQymMainFile&, int listenPort, int serverPort)>
      DiscoveryStarter;
  // The web client: starts the download of an online file from its `Url`;
  // none: online files work from their caches.
  std::function<std::unique_ptr<IOnlineDownload>(TCustomQymFile&)> OnlineDownloader;
};

// The process-wide settings values, environment and callbacks of the item
// model.
TStoreSettingValues& StoreValues();
TStoreEnvironment& StoreEnvironment();
TStoreCallbacks& StoreCallbacks();
// All three back to their defaults.
void ResetStoreSettings();
// The default "CharsAfter": tab, LF, CR, blank, double quote, apostrophe,
// ">", "}", "]", ")", ".", ",", "?", "!", "/", backslash, ":", ";", "-",
// "_" and a second blank.
inline constexpr char16_t kDefaultCharsAfter[] = u"\t\n\r \"'>}]).,?!/\\:;-_ ";
const std::u16string& DefaultCharsAfter();
// What boundary mode 2 accepts before an autotext while "CharsBefore" is
// empty (its default): every character of the default "CharsAfter" set and
// the opening brackets and quotation marks, so that an autotext typed after
// a blank, a line break, punctuation or an opening bracket expands. The
// start of the text is accepted besides.
const std::u16string& DefaultCharsBefore();
// The set boundary mode 2 compares with on the left: "CharsBefore" as the
// user chose it, or `DefaultCharsBefore()` while it is empty.
const std::u16string& EffectiveCharsBefore();

// Text number n, empty when no language is installed.
std::u16string StoreText(int n);

// Posts to the main window and shows an error box through the callbacks
// (nothing when they are not set); on a thread in a `TStoreThreadScope`
// they are kept for the window thread instead.
void StorePostToMainWindow(unsigned message, uintptr_t wParam);
void StoreShowErrorBox(const std::u16string& caption, const std::u16string& text);

// What a thread that loads phrase files for the window thread leaves to
// that thread. The interface texts belong to the window thread (its
// translator may change language), and so do the main window's messages
// and every box: the texts the item model reads are resolved when this is
// made, on the window thread, and what the loading thread would post or
// show waits here, in its order, until the window thread passes it on.
class TWindowThreadCalls {
 public:
  // Made on the window thread: `kStoreTextNumbers` as `StoreText` gives
  // them now.
  TWindowThreadCalls();

  // The resolved text n; empty for a number the item model does not read.
  std::u16string Text(int n) const;
  void Post(unsigned message, uintptr_t wParam);
  void ErrorBox(const std::u16string& caption, const std::u16string& text);
  // On the window thread, once the loading thread has ended: what it kept,
  // posted and shown through the callbacks in its order, and forgotten.
  void Deliver();
  bool Empty() const { return calls_.empty(); }

 private:
  std::map<int, std::u16string> texts_;
  std::vector<std::function<void()>> calls_;
};

// While one lives on a thread, the item model on that thread reads its
// texts from `calls` and keeps its posts and boxes there. Not nested.
class TStoreThreadScope {
 public:
  explicit TStoreThreadScope(TWindowThreadCalls& calls);
  ~TStoreThreadScope();
  TStoreThreadScope(const TStoreThreadScope&) = delete;
  TStoreThreadScope& operator=(const TStoreThreadScope&) = delete;
};

// The current local time (the settings' clock when one is set).
TDateTime NowDateTime();
// Milliseconds of the settings' tick count.
uint64_t StoreTickCount();
// Runs pending window messages and synchronised calls once.
void StoreProcessMessages();
// Answers the messages sent to the program's windows (during a load).
void StoreAnswerMessages();
// How often a long load answers them: often enough that the program never
// looks hung, seldom enough that the answering (a round trip to the window
// system each time) costs the load little.
inline constexpr uint64_t kAnswerMessagesEveryMs = 20;
// Waits `ms` milliseconds.
void StoreSleep(unsigned ms);

}  // namespace qym
