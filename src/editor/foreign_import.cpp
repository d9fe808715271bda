/*
 * Brings a file of one of four foreign formats into the phrase tree as a new folder. The bytes are
 * first converted into a TForeignContent without touching the tree; only then is the folder made
 * and filled, from old items directly or from generated XML through the phrase file's own reader.
 * Insert macros are then pointed at new autotexts, duplicates are removed if wanted, and a folder
 * that ends up without a phrase is deleted.
 */
#include "editor/foreign_import.h"

#include <random>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "base/text_feed.h"
#include "base/wide_case.h"
#include "editor/direct_access_import.h"
#include "editor/duplicate_phrases.h"
#include "editor/ghosttyper_import.h"
#include "editor/old_data_import.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_xml.h"
#include "store/phrases.h"
#include "store/trigger_items.h"

namespace qym {
namespace {

// The generated elements read into `folder` as a phrase document.
void ReadPhraseXml(const std::string& elements, TCustomQymFolder& folder) {
  // The readers give bare elements; the declaration and root element around them make the complete
  // document that ImportDocument is given.
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n";
  WriteXmlRaw(document, "min_ver", "7.0.6");
  document += elements;
  document += "</phrases>\r\n";
  TCustomQymFile* file = folder.OwnerFile();
  // A folder that belongs to no file is left unfilled, without an error.
  if (!file) return;
  TTextFeed feed{std::string_view(document)};
  file->ImportDocument(feed, folder);
}

void ReplaceInsertReferences(TCustomQymFolder& folder, const std::u16string& from, const std::u16string& to) {
  for (TCustomQymData* item = folder.FirstChild(); item; item = item->Next()) {
    if (TCustomQymFolder* sub = item->AsFolder()) {
      ReplaceInsertReferences(*sub, from, to);
      continue;
    }
    if (!item->IsPhrase()) continue;
    auto* phrase = static_cast<TQymPhrase*>(item);
    // The rewrite below stores plain text and passes the other streams empty, so a phrase with RTF
    // is left alone to keep its formatting.
    if (!phrase->GetRtf().empty()) continue;
    const std::u16string text = phrase->GetText(false);
    std::u16string out;
    size_t at = 0;
    // The search goes on behind each match in the original text, so inserted text is never
    // searched again. `from` must not be empty, or `at` would never advance.
    for (size_t p; (p = text.find(from, at)) != std::u16string::npos; at = p + from.size()) {
      out.append(text, at, p - at);
      out += to;
    }
    // Still 0 only when nothing matched; the phrase is then not written at all.
    if (at == 0) continue;
    out.append(text, at, std::u16string::npos);
    phrase->SetContentFromStreams(out, u"", u"", nullptr, nullptr, u"", u"");
  }
}

}  // namespace

TForeignFormat ForeignFormatOf(std::u16string_view fileName) {
  const std::u16string extension = WideLowerCase(WideExtractFileExt(fileName));
  if (extension == u".gtx") return TForeignFormat::GhostTyper;
  if (extension == u".da") return TForeignFormat::DirectAccess;
  if (extension == u".dat") return TForeignFormat::DirectAccessOld;
  if (extension == u".dta") return TForeignFormat::OldDataFile;
  return TForeignFormat::None;
}

TCustomQymFolder* ImportForeignFile(const std::u16string& fileName, TCustomQymFolder& target, TImportRun run,
                                    IImportHost& host) {
  const TForeignFormat format = ForeignFormatOf(fileName);
  if (format == TForeignFormat::None || !WideFileExists(fileName)) return nullptr;
  // The size is known before a byte is read: a file over the cap is never
  // read.
  const int64_t size = WideFileSize(fileName);
  // An empty file ends quietly with null, whereas one over the cap raises an error.
  if (size <= 0) return nullptr;
  if (uint64_t(size) > kMaxForeignImportBytes) throw EImportFormatError(ForeignFileTooLarge(uint64_t(size)));
  TUniMemoryStream file;
  file.LoadFromFile(fileName);
  const std::u16string name = WideChangeFileExt(WideExtractFileName(fileName), u"");
  return ImportForeignBytes(format, file.View(), name, target, run, host);
}

std::string ForeignFileTooLarge(uint64_t size) {
  // Rounds up to whole megabytes, so a file one byte over 64 MB is reported as 65 and not as 64.
  return "The file is too large to be imported (" + std::to_string((size + (1 << 20) - 1) >> 20) +
         " MB; at most 64 MB).";
}

TForeignContent ConvertForeignBytes(TForeignFormat format, std::string_view bytes, TImportBudget& budget) {
  TForeignContent content;
  budget.Check();
  if (format == TForeignFormat::OldDataFile) {
    content.OldItems = ReadOldDataFile(bytes);
  } else if (format == TForeignFormat::GhostTyper) {
    content.Xml = GhostTyperToPhraseXml(bytes, &budget);
  } else if (format != TForeignFormat::None) {
    content.Xml = DirectAccessToPhraseXml(bytes, format == TForeignFormat::DirectAccessOld, content.Names);
  }
  // The old data and Direct Access readers are not given the budget, so time they overran is
  // noticed only here.
  budget.Check();
  return content;
}

TCustomQymFolder* ImportForeignBytes(TForeignFormat format, std::string_view bytes, const std::u16string& name,
                                     TCustomQymFolder& target, TImportRun run, IImportHost& host) {
  if (format == TForeignFormat::None || bytes.empty()) return nullptr;
  // Checked again because bytes can be handed in directly, without passing ImportForeignFile.
  if (bytes.size() > kMaxForeignImportBytes) throw EImportFormatError(ForeignFileTooLarge(bytes.size()));
  // The file is read and converted whole, apart from the thread that
  // answers keys and windows and within the budget, before anything of it
  // is taken in.
  TForeignContent content;
  {
    TProgressScope progress(host, run, 874);
    TImportBudget budget(run.Time);
    // The folder is made only further down, so an error raised here leaves the target as it was.
    RunImportWork(host, budget, [&] { content = ConvertForeignBytes(format, bytes, budget); });
  }
  TQymMainFile* main = target.MainFile();
  TImportScope scope(host, main);
  const std::u16string owner = main ? main->UserName() : std::u16string();
  TCustomQymData* made = target.InsertNew(target.LastChild(), ikFolder, name, owner);
  TCustomQymFolder* folder = made ? made->AsFolder() : nullptr;
  if (!folder) return nullptr;
  folder->SetInheritAutotextOptions(true);
  folder->SetInheritSubs(false);
  try {
    if (format == TForeignFormat::OldDataFile) {
      ConvertOldItems(content.OldItems, *folder);
    } else {
      // Only the older data file's folder goes on inheriting the autotext options.
      folder->SetInheritAutotextOptions(false);
      folder->SetInheritSubs(false);
      ReadPhraseXml(content.Xml, *folder);
      // Has to follow the reading, since it looks up the new items by their descriptions.
      AssignInsertAutotexts(*folder, content.Names);
    }
  } catch (...) {
    // The older data file keeps what was made before the failure.
    if (format != TForeignFormat::OldDataFile || !TCustomQymFolder::FindFirstPhrase(folder)) folder->Delete();
    throw;
  }
  auto pump = [&host] { host.ProcessMessages(); };
  // `run` is a copy, so the answer holds for this import alone. An empty folder raises no
  // question.
  if (folder->ChildCount() > 0 && !run.Optimize && !run.Silent) run.Optimize = host.Ask(875, 840);
  if (run.Optimize && main) {
    TProgressScope progress(host, run, 873);
    main->TriggerIndex().SortIndexes();
    DeleteDuplicatePhrases(*folder, *main, true, pump);
    OptimizeFolder(*folder, pump);
  }
  // Checked after the optimizing, so a folder that step has emptied is removed too.
  if (!TCustomQymFolder::FindFirstPhrase(folder)) {
    folder->Delete();
    if (!run.Silent) host.Tell(887, 837);
    return nullptr;
  }
  host.ShowImported(*folder);
  return folder;
}

void AssignInsertAutotexts(TCustomQymFolder& folder, const std::vector<std::u16string>& names) {
  if (names.empty()) return;
  std::mt19937 random{std::random_device{}()};
  // Adding 10 below gives numbers from 10 to 100008.
  std::uniform_int_distribution<int> below(0, 99998);
  for (const std::u16string& name : names) {
    std::u16string start = name.substr(0, 6);
    std::erase(start, u' ');
    std::u16string number;
    for (char c : std::to_string(below(random) + 10)) number += char16_t(c);
    // For "My address" the first six characters are "My add", so a drawn 4701 gives
    // "##Myadd_4711".
    const std::u16string autotext = u"##" + start + u"_" + number;
    std::vector<TCustomQymData*> items;
    TCustomQymFolder::CollectByDescription(&folder, name, items);
    for (TCustomQymData* item : items) {
      if (!item->IsTriggerItem()) continue;
      auto* data = static_cast<TQymData*>(item);
      // An autotext already there is kept in front: "abc" becomes "abc|##Myadd_4711".
      data->SetAutotext(data->Autotext().empty() ? autotext : data->Autotext() + u"|" + autotext);
    }
    // The closing brace is part of the pattern, so the name "Sig" does not match inside "{#insert
    // Sig 2}".
    ReplaceInsertReferences(folder, u"{#insert " + name + u"}", u"{#insert " + autotext + u"}");
  }
}

}  // namespace qym
