#include "editor/autohotkey_import.h"

#include <vector>

#include "base/file_system.h"
#include "base/streams.h"
#include "base/string_list.h"
#include "base/wide_case.h"
#include "editor/autohotkey_script.h"
#include "editor/duplicate_phrases.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

constexpr TImportFolderOptions kAhkFolder{false, true, false, true, true};

// The subfolders of the import folder, made when first needed.
struct TSubfolder {
  int text;           // its description
  uint8_t leftMode;   // what may stand before an autotext
  uint8_t rightMode;  // and after it
  TCustomQymFolder* folder = nullptr;
};

}  // namespace

TCustomQymFolder* ImportAutoHotkey(const std::u16string& fileName, TCustomQymData* target, TImportRun run,
                                   IImportHost& host) {
  if (!target || !target->AsFolder() || !WideFileExists(fileName)) return nullptr;
  // A script over the cap is refused by its size, before a byte is read.
  const int64_t size = WideFileSize(fileName);
  if (size > 0 && uint64_t(size) > kMaxScriptImportBytes)
    throw Error("The script is too large to be imported (" + std::to_string((uint64_t(size) + (1 << 20) - 1) >> 20) +
                         " MB; at most 64 MB).");
  TUniMemoryStream file;
  file.LoadFromFile(fileName);
  return ImportAutoHotkeyText(DecodeTextFileBytes(file.View()), target, run, host);
}

TCustomQymFolder* ImportAutoHotkeyText(std::u16string_view script, TCustomQymData* target, TImportRun run,
                                       IImportHost& host) {
  TCustomQymFolder* parent = target ? target->AsFolder() : nullptr;
  if (!parent) return nullptr;
  // The script is read apart from the thread that answers keys and
  // windows, within the run's time, before anything is made; the program
  // goes on expanding what the user types meanwhile.
  std::vector<TAhkHotstring> hotstrings;
  {
    TProgressScope reading(host, run, 874);
    TImportBudget budget(run.Time);
    RunImportWork(host, budget, [&] { hotstrings = ParseAutoHotkeyScript(script, [&budget] { budget.Check(); }); });
  }
  TQymMainFile* main = parent->MainFile();
  TImportScope scope(host, main);
  TCustomQymFolder* folder = NewImportFolder(*parent, StoreText(1010), kAhkFolder);
  if (!folder) return nullptr;
  TProgressScope progress(host, run, 873);
  // "*": the autotext fires as soon as it is typed, after a delimiter;
  // "?": it may follow any character and fires on an ending character.
  TSubfolder noEndChar{1011, bmDefault, bmNothing};
  TSubfolder insideWord{1012, bmAny, bmDefault};
  for (const TAhkHotstring& hotstring : hotstrings) {
    if (hotstring.Text.empty() || WideSameText(hotstring.Text, hotstring.Abbreviation)) continue;
    const TAhkOptions options = ParseAhkOptions(hotstring.Options);
    TCustomQymFolder* into = folder;
    if (options.NoEndChar || options.InsideWord) {
      TSubfolder& sub = options.NoEndChar ? noEndChar : insideWord;
      if (!sub.folder) {
        sub.folder = NewImportFolder(*folder, StoreText(sub.text), kAhkFolder);
        // A subfolder that cannot be made ends the import where it stands.
        if (!sub.folder) return folder;
        // Its own boundaries, kept when the import folder's options change.
        sub.folder->SetInheritAutotextOptions(false);
        sub.folder->SetAutoModeLeft(sub.leftMode);
        sub.folder->SetAutoModeRight(sub.rightMode);
      }
      into = sub.folder;
    }
    NewImportedPhrase(*into, DescriptionOfText(hotstring.Text, run.MaxDescLength), hotstring.Text,
                      hotstring.Abbreviation);
  }
  if (!run.Optimize && !run.Silent) {
    progress.Hide();
    run.Optimize = host.Ask(875, 840);
    progress.Show();
  }
  auto pump = [&host] { host.ProcessMessages(); };
  if (run.Optimize && main) main->TriggerIndex().SortIndexes();
  for (TSubfolder* sub : {&noEndChar, &insideWord}) {
    if (!sub->folder) continue;
    if (run.Optimize && main) {
      DeleteDuplicatePhrases(*sub->folder, *main, false, pump);
      OptimizeFolder(*sub->folder, pump);
    }
    if (sub->folder->ChildCount() == 0) sub->folder->Delete();
  }
  if (run.Optimize && main) {
    DeleteDuplicatePhrases(*folder, *main, false, pump);
    OptimizeFolder(*folder, pump);
  }
  // A script that brings nothing leaves no empty folder.
  if (folder->ChildCount() == 0) {
    folder->Delete();
    progress.Hide();
    if (!run.Silent) host.Tell(887, 837);
    return nullptr;
  }
  KeepForCurrentUser(*folder);
  host.ShowImported(*folder);
  return folder;
}

}  // namespace qym
