// Items moved from one phrase file into another are saved in both files as
// one step: if either save fails, both files keep on the disk what they
// held, so that the moved items are never in neither of them.
#include "base/wide_strings.h"
#include "store/main_file.h"

#include <algorithm>
#include <optional>

#include "base/file_system.h"
#include "store/file_operations.h"
#include "store/phrase_container.h"
#include "store/store_environment.h"
#include "store/store_errors.h"

namespace qym {
namespace {

// What a local file and its backup held on the disk before a save (none:
// there was no such file).
struct TDiskCopy {
  TCustomQymFile* File = nullptr;
  std::optional<std::string> Content;
  std::optional<std::string> Backup;
  int32_t StoredEntries = -1;
};

std::optional<std::string> ReadIfThere(const std::u16string& name) {
  if (!WideFileExists(name)) return std::nullopt;
  return ReadStoredFile(name);
}

void PutBack(IFileOperations& ops, const std::u16string& name, const std::optional<std::string>& bytes) {
  if (bytes)
    ReplaceContent(ops, name, *bytes);
  else if (WideFileExists(name))
    WideDeleteFile(name);
}

std::u16string NotSavedText(const std::u16string& cause) {
  std::u16string text = StoreText(txtLoadSaveError);
  if (text.empty()) text = u"Phrase file error";
  return text + u"\r" + cause;
}

}  // namespace

void TQymMainFile::NoteMoveBetweenFiles(TCustomQymFile& from, TCustomQymFile& to) {
  if (&from == &to) return;
  const std::pair<TCustomQymFile*, TCustomQymFile*> move{&from, &to};
  if (std::find(fileMoves_.begin(), fileMoves_.end(), move) == fileMoves_.end()) fileMoves_.push_back(move);
}

bool TQymMainFile::SavesTogether(const TCustomQymFile& file) {
  std::erase_if(fileMoves_, [](const auto& move) { return !move.first->Modified() && !move.second->Modified(); });
  return std::any_of(fileMoves_.begin(), fileMoves_.end(),
                     [&](const auto& move) { return move.first == &file || move.second == &file; });
}

void TQymMainFile::ForgetMoves(const TCustomQymFile& file) {
  std::erase_if(fileMoves_, [&](const auto& move) { return move.first == &file || move.second == &file; });
}

std::vector<TCustomQymFile*> TQymMainFile::MoveGroupOf(TCustomQymFile& start) const {
  std::vector<TCustomQymFile*> group{&start};
  for (size_t i = 0; i < group.size(); ++i)
    for (const auto& [from, to] : fileMoves_) {
      TCustomQymFile* other = from == group[i] ? to : to == group[i] ? from : nullptr;
      if (other && std::find(group.begin(), group.end(), other) == group.end()) group.push_back(other);
    }
  return group;
}

void TQymMainFile::FlushTogether(TCustomQymFile& start) {
  std::vector<TCustomQymFile*> group = MoveGroupOf(start);
  // Local files can be put back, so they go first; among them a file that
  // received items goes before one that only gave: should putting back
  // fail too, the items are then in both files rather than in neither.
  const auto rank = [&](const TCustomQymFile* file) {
    const bool gives = std::any_of(fileMoves_.begin(), fileMoves_.end(),
                                   [&](const auto& move) { return move.first == file; });
    const bool receives = std::any_of(fileMoves_.begin(), fileMoves_.end(),
                                      [&](const auto& move) { return move.second == file; });
    return (file->LocationKind() == lkLocal ? 0 : 3) + (receives ? 0 : 1) + (gives && !receives ? 1 : 0);
  };
  std::stable_sort(group.begin(), group.end(),
                   [&](const TCustomQymFile* a, const TCustomQymFile* b) { return rank(a) < rank(b); });

  IFileOperations& ops = StoreFileOperations();
  std::vector<TDiskCopy> written;
  try {
    for (TCustomQymFile* file : group) {
      if (!file->Modified()) continue;
      TDiskCopy before;
      before.File = file;
      if (file->LocationKind() == lkLocal && !file->FileName().empty()) {
        before.Content = ReadIfThere(file->FileName());
        before.Backup = ReadIfThere(file->FileName() + u".bak");
        before.StoredEntries = file->storedEntries_;
      }
      file->FlushAlone();
      if (file->Modified()) {
        // Not written (read only, refused): the others wait with it. A
        // server file that waits for its connection sends its edits once it
        // is back, and the others are saved with it then; any other is told.
        if (written.empty() && file->IsNetworkFile() && !file->Connected()) return;
        const std::u16string& name = file->FileName().empty() ? file->Description() : file->FileName();
        const int32_t attributes = file->FileName().empty() ? -1 : WideFileGetAttr(file->FileName());
        const bool readOnly = file->IsReadOnly() || (attributes >= 0 && (attributes & faReadOnly));
        throw EQymNetError(NotSavedText(
            u"\"" + name + (readOnly ? u"\" is read only" : u"\" could not be written") +
            u": the items moved between it and another phrase file are saved in neither until it can be written."));
      }
      written.push_back(std::move(before));
    }
  } catch (const std::exception& e) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      TCustomQymFile& file = *it->File;
      file.SetModified(true);
      if (file.LocationKind() != lkLocal || file.FileName().empty()) continue;
      try {
        PutBack(ops, file.FileName(), it->Content);
        PutBack(ops, file.FileName() + u".bak", it->Backup);
        file.storedEntries_ = it->StoredEntries;
        Log(u"Put back after a failed save of moved items: " + file.FileName(), flSaveFailed);
      } catch (const std::exception& back) {
        Log(u"Not put back after a failed save of moved items: " + file.FileName() + u": " +
                UTF8ToWideString(back.what()),
            flSaveFailed);
      }
    }
    throw;
  }
  std::erase_if(fileMoves_, [&](const auto& move) {
    return std::find(group.begin(), group.end(), move.first) != group.end();
  });
}

void TQymMainFile::SaveMovesBeforeClosing() {
  while (!fileMoves_.empty()) {
    TCustomQymFile& file = *fileMoves_.front().first;
    if (!SavesTogether(file)) continue;
    try {
      FlushTogether(file);
      if (!SavesTogether(file)) continue;
    } catch (const std::exception& e) {
      Log(u"Flush on close: " + UTF8ToWideString(e.what()), flSaveFailed);
    }
    // Not saved as one step: the group keeps on the disk what it held.
    for (TCustomQymFile* member : MoveGroupOf(file)) {
      if (member->Modified())
        Log(u"Not saved, its moved items could not be saved in the other file too: " + member->FileName(),
            flSaveFailed);
      member->SetModified(false);
      ForgetMoves(*member);
    }
  }
}

}  // namespace qym
