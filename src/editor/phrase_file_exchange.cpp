#include "editor/phrase_file_exchange.h"

#include <exception>
#include <optional>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "editor/duplicate_phrases.h"
#include "editor/foreign_import.h"
#include "editor/phrase_import.h"
#include "services/base64.h"
#include "store/file_operations.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_container.h"
#include "store/phrase_file.h"
#include "store/store_errors.h"
#include "store/zip_container.h"

namespace qym {
namespace {

// A Boolean text, or nothing for any other text.
std::optional<bool> BooleanText(std::string_view text) {
  const std::u16string value = WideLowerCase(Widen(text));
  if (value == u"-1" || value == u"1" || value == u"true") return true;
  if (value == u"0" || value == u"false") return false;
  return std::nullopt;
}

// The text between the first `open` and the first `close` after it.
std::optional<std::string_view> Between(std::string_view text, std::string_view open, std::string_view close) {
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t from = start + open.size();
  const size_t end = text.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(from, end - from);
}

std::vector<std::string_view> CommentLines(std::string_view comment) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= comment.size(); ++i) {
    if (i < comment.size() && comment[i] != '\r' && comment[i] != '\n') continue;
    if (i > start) lines.push_back(comment.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

// Whether the comment's lines ask for import only.
bool OnlyImportComment(std::string_view comment) {
  const std::vector<std::string_view> lines = CommentLines(comment);
  return lines.size() >= 5 && ImportFlagOf(lines[lines.size() - 4]);
}

void ReadArchiveOptions(const std::string& stored, TImportOptions& options) {
  const std::vector<std::string_view> lines = CommentLines(KeyedArchiveComment(stored, kPhraseDocumentEntry));
  if (lines.size() < 5) return;
  const size_t n = lines.size();
  options.UseDescription = ImportFlagOf(lines[n - 1]);
  options.Optimize = ImportFlagOf(lines[n - 2]);
  options.Silent = ImportFlagOf(lines[n - 3]);
  options.OnlyImport = ImportFlagOf(lines[n - 4]);
  if (!options.UseDescription) return;
  const std::string document = ReadKeyedEntry(stored, kPhraseDocumentEntry);
  if (const auto raw = Between(document, "<description>", "</description>")) {
    std::string bytes;
    if (TryDecodeBase64(*raw, bytes)) options.Description = UTF8ToWideString(bytes);
  }
}

// The flags of plain XML, taken line by line from its head: `Line` is
// false once no later line can change them (an item began, or all three
// flags were met).
class TPlainOptionsScan {
 public:
  explicit TPlainOptionsScan(TImportOptions& options) : options_(options) {}

  bool Line(std::string_view line) {
    for (std::string_view item : {"<folder>", "<file>", "<phrase>", "<variable>"})
      if (line.find(item) != std::string_view::npos) return false;
    const struct {
      std::string_view open, close;
      bool& flag;
    } elements[] = {{"<onlyimport>", "</onlyimport>", options_.OnlyImport},
                    {"<silent>", "</silent>", options_.Silent},
                    {"<optimize>", "</optimize>", options_.Optimize}};
    for (const auto& element : elements) {
      const auto text = Between(line, element.open, element.close);
      if (!text) continue;
      ++found_;
      if (const std::optional<bool> value = BooleanText(*text)) element.flag = *value;
    }
    return found_ < 3;
  }

 private:
  TImportOptions& options_;
  int found_ = 0;
};

// The flags of plain XML over the rest of `stream`, read a piece at a time
// as far as the scan goes.
void ReadPlainOptionsFrom(TStream& stream, TImportOptions& options) {
  constexpr size_t kPiece = 64 * 1024;
  TPlainOptionsScan scan(options);
  std::string held;
  size_t start = 0;
  bool ended = false;
  while (true) {
    const size_t end = held.find('\n', start);
    if (end == std::string::npos && !ended) {
      held.erase(0, start);
      start = 0;
      const size_t had = held.size();
      held.resize(had + kPiece);
      const int64_t got = stream.Read(held.data() + had, int64_t(kPiece));
      held.resize(had + size_t(got > 0 ? got : 0));
      ended = got <= 0;
      continue;
    }
    if (start >= held.size()) return;
    const size_t stop = end == std::string::npos ? held.size() : end;
    if (!scan.Line(std::string_view(held.data() + start, stop - start))) return;
    start = stop + 1;
  }
}

std::u16string UnifiedPath(const std::u16string& name) {
  std::u16string path = WideExpandFileName(name);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

// The version in which a phrase file of this extension is read; none for
// other files.
std::optional<int32_t> PhraseFileVersion(const std::u16string& fileName) {
  const std::u16string extension = WideLowerCase(WideExtractFileExt(fileName));
  if (extension == u".qyb") return kCurrentFormatVersion;
  if (extension == u".qy3") return 0;
  return std::nullopt;
}

// The phrase file at `fileName` read into `destination`; a failure is shown.
void ReadPhraseFileInto(const std::u16string& fileName, TCustomQymFolder& destination, int32_t version,
                        IImportHost& host) {
  TCustomQymFile* owner = destination.IsFile() ? destination.AsFile() : destination.OwnerFile();
  if (!owner) return;
  try {
    std::string stored = ReadStoredFile(fileName);
    std::unique_ptr<IStoredDocument> document = IsArchiveForm(stored) ? ZipPhraseContainer().Open(std::move(stored))
                                                                        : OpenStoredDocument(std::move(stored), true);
    owner->ImportOpenedForm(std::move(document), destination, version);
  } catch (const std::exception& e) {
    host.ShowError(UTF8ToWideString(e.what()));
  }
}

// `MoveFolderContent`: `into` takes the options and description of `from`
// and its children, each moved to the front; false when one was refused
// (it stays in `from`).
bool MoveContentToFront(TCustomQymFolder& from, TCustomQymFolder& into) {
  into.CopyOptions(&from);
  into.SetDescription(from.Description());
  while (TCustomQymData* moved = from.FirstChild()) {
    TItemPtr item = from.ExtractChild(moved);
    if (into.InsertAfter(nullptr, item, false)) continue;
    from.InsertAfter(nullptr, item, false);
    return false;
  }
  return true;
}

}  // namespace

bool ImportFlagOf(std::string_view text) { return BooleanText(text).value_or(false); }

TImportOptions ReadImportOptions(const std::u16string& fileName) {
  TImportOptions options;
  // Only the program's own phrase files carry options: another program's
  // file is not read for them (it is read once, by its importer, within
  // its cap).
  if (ForeignFormatOf(fileName) != TForeignFormat::None) return options;
  try {
    if (!WideFileExists(fileName) || WideFileSize(fileName) <= 0) return options;
    const std::string stored = ReadStoredFile(fileName);
    if (IsArchiveForm(stored)) {
      ReadArchiveOptions(stored, options);
    } else {
      TReadOnlyMemoryStream head(stored.data(), stored.size());
      ReadPlainOptionsFrom(head, options);
    }
  } catch (const std::exception&) {
    // What could not be read stays as it is.
  }
  return options;
}

bool IsOnlyImportFile(const std::u16string& fileName) {
  try {
    if (!WideFileExists(fileName) || WideFileSize(fileName) <= 0) return false;
    TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    // A file too large to be held is never read.
    if (uint64_t(stream.Size()) > kMaxHeldBytes) return false;
    char head[2] = {};
    const int64_t got = stream.Read(head, 2);
    if (!IsArchiveForm(std::string_view(head, size_t(got > 0 ? got : 0)))) {
      stream.Seek(0, SeekOrigin::Beginning);
      TImportOptions options;
      ReadPlainOptionsFrom(stream, options);
      return options.OnlyImport;
    }
    // The comment alone says no: whether the entry passes its check cannot
    // change that. A yes counts only for an entry that passes.
    if (!OnlyImportComment(UncheckedArchiveComment(stream))) return false;
  } catch (const std::exception&) {
    return false;
  }
  return ReadImportOptions(fileName).OnlyImport;
}

bool SameFileName(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return false;
  return WideSameText(UnifiedPath(a), UnifiedPath(b));
}

TCustomQymFolder* ImportFile(const std::u16string& fileName, TCustomQymData* target, const TImportOptions& options,
                             IImportHost& host) {
  if (!WideFileExists(fileName) || WideFileSize(fileName) <= 0) return nullptr;
  TCustomQymFolder* into = target ? target->AsFolder() : nullptr;
  if (!into) return nullptr;
  // Never into the file the target is stored in.
  const TCustomQymFile* home = into->IsFile() ? into->AsFile() : into->OwnerFile();
  if (home && home->LocationKind() == lkLocal && SameFileName(home->FileName(), fileName)) return nullptr;
  // The files of other programs and of the older generation have readers of
  // their own, which make the new folder themselves.
  if (ForeignFormatOf(fileName) != TForeignFormat::None) {
    try {
      return ImportForeignFile(fileName, *into, TImportRun{.Silent = options.Silent, .Optimize = options.Optimize},
                               host);
    } catch (const std::exception& e) {
      host.ShowError(UTF8ToWideString(e.what()));
      return nullptr;
    }
  }

  TQymMainFile* main = into->MainFile();
  TImportScope scope(host, main);
  bool merged = options.UseDescription && !options.Description.empty();
  TCustomQymFolder* destination =
      merged ? TCustomQymFolder::FindFolderByDescription(into, options.Description, nullptr) : nullptr;
  const std::u16string fileTitle = WideChangeFileExt(WideExtractFileName(fileName), u"");
  if (!destination) {
    merged = false;
    TCustomQymData* made =
        into->InsertNew(into->LastChild(), ikFolder, fileTitle, main ? main->UserName() : std::u16string());
    destination = made ? made->AsFolder() : nullptr;
    if (!destination) return nullptr;
    destination->SetInheritAutotextOptions(true);
    destination->SetInheritSubs(false);
  }
  if (const std::optional<int32_t> version = PhraseFileVersion(fileName))
    ReadPhraseFileInto(fileName, *destination, *version, host);
  // A new folder is named after the file, whatever description the file
  // gives itself.
  if (!merged) destination->SetDescription(fileTitle);

  bool optimize = options.Optimize;
  if (destination->FirstChild() && !optimize && !options.Silent) optimize = host.Ask(875, 840);
  auto pump = [&host] { host.ProcessMessages(); };
  if (merged) {
    if (main) main->TriggerIndex().SortIndexes();
    MergeSameNamedFolders(*destination);
    if (!optimize) {
      DeleteDuplicatePhrases(*destination, *destination, true, pump);
      OptimizeFolder(*destination, pump);
    }
  }
  if (optimize && main) {
    TImportRun run;
    TProgressScope progress(host, run, 873);
    main->TriggerIndex().SortIndexes();
    DeleteDuplicatePhrases(*destination, *main, true, pump);
    OptimizeFolder(*destination, pump);
  }
  if (merged || TCustomQymFolder::FindFirstPhrase(destination)) {
    host.ShowImported(*destination);
    return destination;
  }
  destination->Delete();
  if (!options.Silent) host.Tell(887, 837);
  return nullptr;
}

bool ImportPhraseFile(const std::u16string& fileName, TQymMainFile* main, const TImportOptions& options,
                      IImportHost& host) {
  if (!main || !WideFileExists(fileName)) return false;
  if (!main->AnyWritable()) {
    host.Tell(852, 825);
    return false;
  }
  const bool server = main->IsNetworkFile();
  if (server && !main->RequestWrite()) {
    main->EndModification();
    return false;
  }
  struct TModification {
    TQymMainFile* main;
    ~TModification() {
      if (!main) return;
      try {
        main->Flush(true);
      } catch (const std::exception&) {
        // The file stays modified and is sent again with the next change.
      }
      main->EndModification();
    }
  } modification{server ? main : nullptr};
  ImportFile(fileName, main, options, host);
  return true;
}

void MergeSameNamedFolders(TCustomQymFolder& folder) {
  for (TCustomQymData* c = folder.FirstChild(); c; c = c->Next()) {
    TCustomQymFolder* child = c->AsFolder();
    if (!child || !child->Next()) continue;
    bool tookAny = false;
    // A merged folder is gone: the search begins again after the child.
    while (TCustomQymFolder* found =
               TCustomQymFolder::FindFolderByDescription(&folder, child->Description(), child->Next())) {
      if (!MoveContentToFront(*found, *child) || !found->Delete()) break;
      tookAny = true;
    }
    if (tookAny) MergeSameNamedFolders(*child);
  }
}

void SaveFolderToStream(TCustomQymFolder& folder, TStream& stream) {
  TCustomQymFile* owner = folder.IsFile() ? folder.AsFile() : folder.OwnerFile();
  if (!owner) throw EQymDataError("The folder belongs to no phrase file.");
  owner->ExportFolderForm(folder, stream);
}

void ExportFolderToFile(TCustomQymFolder& folder, const std::u16string& fileName) {
  TMemoryStream stream;
  SaveFolderToStream(folder, stream);
  ReplaceContent(StoreFileOperations(), fileName, stream.View());
}

}  // namespace qym
