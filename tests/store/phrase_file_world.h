// A real main phrase file with recording views and events, a temporary
// folder, a fixed clock and user, a tick count that only moves when the
// program sleeps, and a record of the messages posted to the main window.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"
#include "services/process_folders.h"
#include "store/main_file.h"
#include "support/store_fakes.h"
#include "store/zip_container.h"

namespace qym::testing {

class PhraseFileWorld {
 public:
  // 7 March 2023, 06:00.
  static constexpr double kNow = 44992.25;

  explicit PhraseFileWorld(TUserIdentity identity = {u"alice", u"SALES", u"staff"}) {
    ResetStoreSettings();
    TQymPermissions::SetSuperUser(u"");
    LoadErrorText().clear();
    LoadErrorFile() = nullptr;
    TStoreEnvironment& s = StoreEnvironment();
    s.GetString = [](int n) { return u"Text " + UTF8ToWideString(std::to_string(n)); };
    s.Clock = [] { return kNow; };
    s.WindowsUserName = u"alice";
    s.ComputerName = u"DESK-7";
    s.DriveSerialText = [](char16_t) { return std::u16string(u"3A5F-0C21"); };
    StoreCallbacks().PostToMainWindow = [this](unsigned message, uintptr_t wParam) { posted.emplace_back(message, wParam); };
    s.TickCount = [this] { return ticks; };
    s.Sleep = [this](unsigned ms) { ticks += ms; };
    s.ProcessMessages = [this] {
      ++pumps;
      if (onPump) onPump();
    };
    main = std::make_unique<TQymMainFile>(&tree, &tray, &factory, &hotkeys, identity);
    main->SetEvents(&events);
  }
  ~PhraseFileWorld() {
    main.reset();
    ResetStoreSettings();
    LoadErrorFile() = nullptr;
    // The folders go back to what they were: a world made inside another
    // (a second program in the same test) leaves the first one's folders,
    // which its files still write into when they close.
    UserDataDir() = outerUserData_;
    DocumentsDir() = outerDocuments_;
    ProgramTempDir() = outerProgramTemp_;
  }

  // Phrase files in their normal form, the zip archive, as the program
  // writes them.
  void UseArchives() { StoreEnvironment().Container = &ZipPhraseContainer(); }
  // The automatic lists and caches live in the test's folder.
  void UseFolders() {
    DocumentsDir() = dir.Path();
    UserDataDir() = dir.Path();
  }

  std::u16string Path(std::u16string_view name) const { return dir.File(name); }

  void WriteBytes(const std::u16string& name, const std::string& bytes) const {
    std::ofstream out(NativePath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string ReadBytes(const std::u16string& name) const {
    std::ifstream in(NativePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::u16string& name) const { return std::filesystem::exists(NativePath(name)); }
  // The messages posted to the main window with this number.
  size_t PostedCount(unsigned message) const {
    size_t n = 0;
    for (const auto& p : posted) n += p.first == message;
    return n;
  }

  // Writes the bytes to the file and makes it the main file's location.
  void OpenMain(const std::u16string& name, const std::string& bytes) {
    WriteBytes(name, bytes);
    ASSERT_TRUE(main->SetSource(name, u"", lkLocal, u""));
  }

  TQymFolder* Folder(TCustomQymFolder* parent, const char16_t* name) {
    return static_cast<TQymFolder*>(parent->InsertNew(parent->LastChild(), ikFolder, name, u""));
  }
  TQymPhrase* Phrase(TCustomQymFolder* parent, const char16_t* name, const char16_t* autotext = u"") {
    auto* p = static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u""));
    if (p && *autotext) p->SetAutotext(autotext);
    return p;
  }

  testing_support::TempFolder dir;
  RecordingTree tree;
  RecordingEntry tray{TMenuEntryRole::Plain};
  FakeMenuFactory factory;
  RecordingHotkeyWindow hotkeys;
  RecordingEvents events;
  std::vector<std::pair<unsigned, uintptr_t>> posted;
  uint64_t ticks = 1000;
  int pumps = 0;
  std::function<void()> onPump;
  std::unique_ptr<TQymMainFile> main;

 private:
  std::u16string outerUserData_ = UserDataDir();
  std::u16string outerDocuments_ = DocumentsDir();
  std::u16string outerProgramTemp_ = ProgramTempDir();
};

// Runs `work` with the world of a second program on the same machine while
// the current test's world stands: the process-wide settings and values of
// the first are kept and come back when the second has gone.
template <class Work>
auto AsAnotherProgram(Work work) {
  struct Restore {
    TStoreSettingValues values = StoreValues();
    TStoreEnvironment environment = StoreEnvironment();
    TStoreCallbacks callbacks = StoreCallbacks();
    std::u16string userData = UserDataDir();
    std::u16string documents = DocumentsDir();
    std::u16string programTemp = ProgramTempDir();
    std::u16string errorText = LoadErrorText();
    TCustomQymFile* errorFile = LoadErrorFile();
    ~Restore() {
      StoreValues() = values;
      StoreEnvironment() = environment;
      StoreCallbacks() = callbacks;
      UserDataDir() = userData;
      DocumentsDir() = documents;
      ProgramTempDir() = programTemp;
      LoadErrorText() = errorText;
      LoadErrorFile() = errorFile;
    }
  } restore;
  PhraseFileWorld other;
  other.UseArchives();
  return work(other);
}

// A phrase document: the declaration, "phrases", "min_ver", the body.
inline std::string Document(std::string_view minVer, std::string_view body) {
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>";
  d += minVer;
  d += "</min_ver>\r\n";
  d += body;
  d += "</phrases>\r\n";
  return d;
}

}  // namespace qym::testing
