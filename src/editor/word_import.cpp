#include "editor/word_import.h"

#include <memory>

#include "base/code_pages.h"
#include "editor/duplicate_phrases.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"

namespace qym {
namespace {

constexpr TImportFolderOptions kWordFolder{false, true, true, false, true};

TCustomQymFolder* TargetFolder(TCustomQymData* target) {
  if (!target) return nullptr;
  if (TCustomQymFolder* folder = target->AsFolder()) return folder;
  return target->Parent();
}

// What both imports do around their reading: the folder, the busy state
// and the update, the word processor connected, and what follows the
// reading.
class TWordImport {
 public:
  TWordImport(TCustomQymFolder& parent, int description, TImportRun run, IImportHost& host)
      : run_(run), host_(host), scope_(host, parent.MainFile()) {
    folder_ = NewImportFolder(parent, StoreText(description), kWordFolder);
  }

  TCustomQymFolder* Folder() const { return folder_; }
  TImportRun& Run() { return run_; }
  IImportHost& Host() { return host_; }

  void ShowProgress() { progress_ = std::make_unique<TProgressScope>(host_, run_, 873); }

  // The phrases that exist already go (not looking into subfolders), the
  // folder is kept for the user and shown; the update ends.
  void Tidy() {
    TQymMainFile* main = folder_->MainFile();
    if (run_.Optimize && main) {
      main->TriggerIndex().SortIndexes();
      DeleteDuplicatePhrases(*folder_, *main, false, [this] { host_.ProcessMessages(); });
    }
    if (folder_->ChildCount() > 0) {
      KeepForCurrentUser(*folder_);
      host_.ShowImported(*folder_);
    }
    scope_.EndUpdate();
    progress_.reset();
  }

  // The word processor goes when the import started it; the import waits
  // a moment either way.
  void Release(std::unique_ptr<IWordApplication>& word) {
    if (!word) return;
    const bool started = word->StartedByUs();
    std::unique_ptr<IWordApplication> held = std::move(word);
    if (started) held->Quit();
    held.reset();
    host_.Wait(500);
  }

  // A folder that received nothing goes, and the user hears of it.
  TCustomQymFolder* Finish() {
    progress_.reset();
    if (folder_->ChildCount() > 0) return folder_;
    folder_->Delete();
    folder_ = nullptr;
    if (!run_.Silent) host_.Tell(887, 837);
    return nullptr;
  }

  // After a failure: what was read stays, an empty folder goes.
  void Abandon() {
    progress_.reset();
    if (folder_ && folder_->ChildCount() == 0) folder_->Delete();
    folder_ = nullptr;
  }

 private:
  TImportRun run_;
  IImportHost& host_;
  TImportScope scope_;
  TCustomQymFolder* folder_ = nullptr;
  std::unique_ptr<TProgressScope> progress_;
};

// The length an AutoText value has as 8-bit text.
size_t EightBitLength(const std::u16string& text) { return WideToCodePage(text, SystemAnsiCodePage()).size(); }

// The AutoText entries of one template into `folder`.
void ReadAutoText(IWordApplication& word, int templateIndex, TCustomQymFolder& folder, IImportHost& host) {
  const int count = word.AutoTextCount(templateIndex);
  for (int j = 1; j <= count; ++j) {
    const TWordEntry entry = word.AutoTextEntry(templateIndex, j);
    if (entry.Value == u"*" || EightBitLength(entry.Value) < 5) continue;
    if (NewImportedPhrase(folder, entry.Name, entry.Value, u"")) host.ProcessMessages();
  }
}

}  // namespace

TWordImportResult ImportWordAutoCorrect(TCustomQymData* target, TImportRun run, bool disable, IWordAutomation& word,
                                        IImportHost& host) {
  TWordImportResult result;
  TCustomQymFolder* parent = TargetFolder(target);
  if (!parent) return result;
  TWordImport import(*parent, 1008, run, host);
  TCustomQymFolder* folder = import.Folder();
  if (!folder) return result;
  std::unique_ptr<IWordApplication> app;
  try {
    import.ShowProgress();
    app = word.Connect();
    const int count = app->AutoCorrectCount();
    for (int i = 1; i <= count; ++i) {
      const TWordEntry entry = app->AutoCorrectEntry(i);
      // "|" separates the alternatives of an autotext.
      if (entry.Value == u"*" || entry.Name.find(u'|') != std::u16string::npos) continue;
      if (NewImportedPhrase(*folder, entry.Value, entry.Value, entry.Name)) host.ProcessMessages();
    }
    import.Tidy();
    if (disable && app->ReplaceText() && (run.Silent || host.Ask(871, 840))) {
      app->SetReplaceText(false);
      result.ReplaceTextSwitchedOff = true;
    }
    import.Release(app);
  } catch (...) {
    import.Abandon();
    try {
      import.Release(app);
    } catch (const EWordAutomation&) {
      // The first failure is the one the user hears of.
    }
    throw;
  }
  result.Folder = import.Finish();
  return result;
}

TWordImportResult ImportWordAutoText(TCustomQymData* target, TImportRun run, bool allTemplates, IWordAutomation& word,
                                     IImportHost& host) {
  TWordImportResult result;
  TCustomQymFolder* parent = TargetFolder(target);
  if (!parent) return result;
  TWordImport import(*parent, 1009, run, host);
  TCustomQymFolder* folder = import.Folder();
  if (!folder) return result;
  std::unique_ptr<IWordApplication> app;
  bool documentAdded = false;
  try {
    import.ShowProgress();
    app = word.Connect();
    app->AddDocument();
    documentAdded = true;
    if (allTemplates) {
      const int count = app->TemplateCount();
      for (int i = 1; i <= count; ++i) {
        TCustomQymData* item = folder->InsertNew(folder->LastChild(), ikFolder, app->TemplateName(i),
                                                 folder->MainFile() ? folder->MainFile()->UserName() : u"");
        TCustomQymFolder* sub = item ? item->AsFolder() : nullptr;
        if (!sub) continue;
        ReadAutoText(*app, i, *sub, host);
        if (sub->ChildCount() == 0) sub->Delete();
      }
    } else {
      ReadAutoText(*app, 0, *folder, host);
    }
    documentAdded = false;
    app->CloseAddedDocument();
    import.Release(app);
    import.Tidy();
  } catch (...) {
    import.Abandon();
    try {
      if (app && documentAdded) app->CloseAddedDocument();
      import.Release(app);
    } catch (const EWordAutomation&) {
      // The first failure is the one the user hears of.
    }
    throw;
  }
  result.Folder = import.Finish();
  return result;
}

}  // namespace qym
