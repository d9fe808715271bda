// Entries whose content is a file on disk, and the removal of the sources
// of moved entries once a commit has written them.
#include "base/base_errors.h"
#include "zip/base_archiver.h"
#include "zip/dir_manager.h"
#include "zip/za_exception.h"
#include "zip/za_paths.h"

namespace qym::zip {
namespace {

// The longest file name a source may have.
constexpr size_t kMaxSourceNameLength = 259;

unsigned ShareBits(TZAFileShareMode mode) {
  switch (mode) {
    case TZAFileShareMode::smShareCompat: return fmShareCompat;
    case TZAFileShareMode::smShareExclusive: return fmShareExclusive;
    case TZAFileShareMode::smShareDenyWrite: return fmShareDenyWrite;
    case TZAFileShareMode::smShareDenyRead: return fmShareDenyRead;
    case TZAFileShareMode::smShareDenyNone: return fmShareDenyNone;
  }
  return fmShareDenyNone;
}

}  // namespace

void TZABaseArchiver::AddFile(std::u16string_view sourceName, bool move) {
  RequireOpen();
  RequireModifiable();
  reportProgress_ = false;
  BeginUpdate();
  try {
    QueueFileEntry(sourceName, move);
  } catch (...) {
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

void TZABaseArchiver::QueueFileEntry(std::u16string_view sourceName, bool move) {
  const std::u16string source(sourceName);
  const int32_t found = WideFileGetAttr(source);
  // A file that is gone is still queued: the commit reports it (code 33).
  const uint32_t attributes = found < 0 ? faArchive : static_cast<uint32_t>(found);
  const int32_t age = FileAge(source);
  TDosDateTime dos;
  if (age >= 0) {
    dos.Date = static_cast<uint16_t>(static_cast<uint32_t>(age) >> 16);
    dos.Time = static_cast<uint16_t>(age);
  }
  TDirItem item;
  int32_t index = -1;
  if (!PrepareQueuedItem(StoredNameOf(source, BaseDir, Options.StorePath), source, attributes, dos, item, index)) return;
  item.SourceName = source;
  if (move) item.Operation = TZAProcessOperation::poMove;
  SetQueuedSize(item, (attributes & kFolderAttribute) ? 0 : std::max<int64_t>(WideFileSize(source), 0));
  dirManager_->Items.SetItem(index, item);
}

std::unique_ptr<TStream> TZABaseArchiver::OpenSourceFile(const std::u16string& name) {
  if (name.size() > kMaxSourceNameLength) Raise(61, name);
  try {
    return CreateFileStream(name, static_cast<uint16_t>(fmOpenRead | ShareBits(Options.ShareMode)));
  } catch (const qym::Error&) {
    Raise(33, name);
  }
}

void TZABaseArchiver::RemoveMovedSources() {
  // Every file first, then the folders, which may hold some of them.
  std::vector<std::pair<std::u16string, bool>> sources;
  for (bool folders : {false, true})
    for (int32_t i = 0; i < dirManager_->Items.Count(); ++i) {
      const TDirItem& item = dirManager_->Items.ItemAt(i);
      if (item.Pending && item.Operation == TZAProcessOperation::poMove &&
          ((item.ExternalAttributes & kFolderAttribute) != 0) == folders)
        sources.emplace_back(item.SourceName, folders);
    }
  for (const auto& [name, folder] : sources) {
    while (true) {
      try {
        if (folder) {
          // The files inside stay, and with them the folder.
          if (!Disks->RemoveDirectoryTree(IncludeTrailingBackslash(name))) Raise(60, name);
        } else if (!Disks->DeleteFile(name)) {
          // A read-only file goes once its attributes are cleared.
          Disks->SetAttributes(name, 0);
          if (!Disks->DeleteFile(name)) Raise(27, name);
        }
        break;
      } catch (const EZAException& e) {
        TZAAction action = TZAAction::fxaAbort;
        DoOnProcessFileFailure(name, TZAProcessOperation::poMove, e.Code, e.TextIndex, e.Message(), action);
        if (action == TZAAction::fxaRetry) continue;
        if (action == TZAAction::fxaIgnore) break;
        throw;
      }
    }
  }
}

}  // namespace qym::zip
