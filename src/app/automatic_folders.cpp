/*
 * Turns copied, learned, corrected and last used content into entries of the main file's automatic
 * lists. Each Add method follows the same path: EnabledList finds the list or ends the call,
 * IsDuplicateInFolder turns away repeats, InsertNew makes the entry, and the content is filled in
 * afterwards. The settings are held by reference and read at each call, so they must outlive this
 * object. The main file is a plain pointer that may be null, in which case nothing is added.
 * DropPicturesBesideRtf stands apart and uses none of this state.
 */
#include "app/automatic_folders.h"

#include "base/text_convert.h"
#include "base/wide_strings.h"
#include "services/macro_scan.h"
#include "store/extended_file.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {

TAutomaticFolders::TAutomaticFolders(const TEditorSettings& settings, TText text, std::u16string userName,
                                     std::function<void()> correctionSound)
    : text_(std::move(text)),
      userName_(std::move(userName)),
      correctionSound_(std::move(correctionSound)),
      settings_(settings) {}

int DropPicturesBesideRtf(TCustomQymFolder& folder) {
  int changed = 0;
  for (TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    if (TCustomQymFolder* inner = child->AsFolder()) {
      changed += DropPicturesBesideRtf(*inner);
      continue;
    }
    if (!child->IsPhrase()) continue;
    auto& phrase = static_cast<TQymPhrase&>(*child);
    // Without RTF the picture may be all the phrase has, so such a phrase is left alone.
    if (phrase.GetRtf().empty() || (!phrase.HasImage() && !phrase.Metafile())) continue;
    // A copy of its own, so the bytes passed back in do not depend on the phrase while its content
    // is being replaced.
    const std::string ole = phrase.OleBytes();
    // The null picture is what removes the image; text, RTF, HTML and embedded document are handed
    // back unchanged. HasImage is asked again afterwards so that only phrases that really lost it
    // are counted.
    if (phrase.SetContentFromStreams(phrase.Text(), phrase.GetRtf(), phrase.Html(), nullptr,
                                     phrase.HasOleObject() ? &ole : nullptr, u"", u"") &&
        !phrase.HasImage())
      ++changed;
  }
  return changed;
}

bool TAutomaticFolders::IsDuplicateInFolder(const TCustomQymFolder& folder, const std::u16string& text,
                                            const std::u16string& html, const std::u16string& rtf) {
  for (const TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    if (!child->IsPhrase()) continue;
    const auto& phrase = static_cast<const TQymPhrase&>(*child);
    // Empty parts are skipped, otherwise two entries with pictures only would match on their
    // missing text. One equal part is enough, even if the others differ.
    if (!text.empty() && phrase.Text() == text) return true;
    if (!rtf.empty() && phrase.GetRtf() == rtf) return true;
    if (!html.empty() && phrase.Html() == html) return true;
  }
  return false;
}

std::u16string TAutomaticFolders::EntryDescription(const std::u16string& text) const {
  // A limit of zero or less gives an empty description. The cut comes before the trim, so leading
  // blanks use up the limit: with 5, three blanks and "Hello" become "He".
  const size_t length = settings_.MaxDescLength > 0 ? size_t(settings_.MaxDescLength) : 0;
  return CleanControlChars(WideTrim(std::u16string_view(text).substr(0, length)));
}

TExtendedFile* TAutomaticFolders::EnabledList(int kind) const {
  // Null covers both no main file and a list switched off, so callers need only this one check.
  if (!mainFile_ || !mainFile_->ListEnabled(kind)) return nullptr;
  return mainFile_->List(kind);
}

bool TAutomaticFolders::AddClipboardContent(TClipboardContent content) {
  TExtendedFile* list = EnabledList(elClipboard);
  if (!list) return false;
  // Formats are dropped and text is trimmed before the tests for empty and duplicate, so both
  // judge the content as it would be stored.
  if (settings_.PlainOnly) {
    content.Rtf.clear();
    content.Html.clear();
  }
  if (settings_.TrimSpaces) content.Text = std::u16string(WideTrim(content.Text));
  if (content.Empty()) return false;
  if (IsDuplicateInFolder(*list, content.Text, content.Html, content.Rtf)) return false;
  std::u16string description = EntryDescription(content.Text);
  // Without text there is nothing to describe the entry by, so a numbered program text stands in,
  // chosen by the first format present: RTF, then HTML, then the rest.
  if (content.Text.empty()) description = text_(!content.Rtf.empty() ? 1002 : !content.Html.empty() ? 999 : 1003);
  const std::string* picture = content.Picture.empty() ? nullptr : &content.Picture;
  // What the list's file could not be loaded with again, beside the
  // copies it holds, is not taken: no entry is made for it.
  if (const std::string reason =
          TQymPhrase::NewContentTooLarge(*list, description, content.Text, content.Rtf, content.Html, picture);
      !reason.empty()) {
    list->Log(u"A copy was not kept in the clipboard history: the list could not be loaded again with it, " +
                  UTF8ToWideString(reason),
              flInfo);
    return false;
  }
  TCustomQymData* item = list->InsertNew(nullptr, ikPhrase, description, userName_);
  if (!item || !item->IsPhrase()) return false;
  // Drops the first character of the extension, so ".png" is passed on as "png".
  const std::u16string format = content.PictureExt.empty() ? std::u16string() : content.PictureExt.substr(1);
  if (!static_cast<TQymPhrase*>(item)->SetContentFromStreams(content.Text, content.Rtf, content.Html, picture, nullptr,
                                                             format, std::u16string())) {
    // An entry without its content is not kept.
    list->ExtractChild(item);
    // The entry was already in the list when its content failed, so it has to be taken out again
    // before reporting that nothing was added.
    return false;
  }
  return true;
}

bool TAutomaticFolders::AddLearnedPhrase(const std::u16string& text) {
  TExtendedFile* list = EnabledList(elAutoLearn);
  // The text is compared and stored untrimmed here, unlike in AddCorrection; only the description
  // is shortened and cleaned.
  if (!list || text.empty() || IsDuplicateInFolder(*list, text, {}, {})) return false;
  TCustomQymData* item = list->InsertNew(nullptr, ikPhrase, EntryDescription(text), userName_);
  if (!item || !item->IsPhrase()) return false;
  static_cast<TQymPhrase*>(item)->SetContentFromStreams(text, {}, {}, nullptr, nullptr, {}, {});
  return true;
}

bool TAutomaticFolders::AddCorrection(std::u16string text, std::u16string autotext) {
  TExtendedFile* list = EnabledList(elAutocorrect);
  // Compared as it is stored, trimmed.
  text = std::u16string(WideTrim(text));
  // Tested after the trim, so a correction made of blanks alone is refused as empty.
  if (!list || text.empty() || IsDuplicateInFolder(*list, text, {}, {})) return false;
  TCustomQymData* item = list->InsertNew(nullptr, ikPhrase, EntryDescription(text), userName_);
  if (!item || !item->IsPhrase()) return false;
  auto* phrase = static_cast<TQymPhrase*>(item);
  phrase->SetContentFromStreams(text, {}, {}, nullptr, nullptr, {}, {});
  // The last word of the wrong text is the abbreviation.
  while (!autotext.empty() && autotext.back() <= u' ') autotext.pop_back();
  // Trailing blanks and control characters are gone by now, so "see teh " yields "teh". Without
  // them removed, the last blank would be at the end and leave nothing. A single word has no blank
  // and is kept whole.
  const size_t blank = autotext.rfind(u' ');
  if (blank != std::u16string::npos) autotext.erase(0, blank + 1);
  phrase->SetAutotext(autotext);
  // Reached only once the entry has its text and autotext, so refused corrections make no sound.
  // The function may be empty, and calling an empty std::function throws.
  if (correctionSound_) correctionSound_();
  return true;
}

bool TAutomaticFolders::AddLastUsedPhrase(TQymData* phrase) {
  // Set before any test, so the phrase is remembered even when the list is off or already holds
  // it, and null clears it. The pointer is not owned: ForgetItem has to be called before the item
  // goes away.
  lastAdded_ = phrase;
  TExtendedFile* list = EnabledList(elLastUsed);
  if (!list || !phrase) return false;
  // Only phrases have text, HTML and RTF to compare; items of other kinds skip this test and can
  // be entered repeatedly.
  if (phrase->IsPhrase()) {
    const auto& p = static_cast<const TQymPhrase&>(*phrase);
    if (IsDuplicateInFolder(*list, p.Text(), p.Html(), p.GetRtf())) return false;
  }
  // A phrase output from the list itself is already there.
  if (phrase->Parent() == list) return false;
  // Made with the source's own kind, so that Assign copies between items of the same kind.
  TCustomQymData* item = list->InsertNew(nullptr, phrase->Kind(), phrase->Description(), userName_);
  TQymData* copy = item ? item->AsData() : nullptr;
  if (!copy) return false;
  copy->Assign(phrase);
  // The copy never triggers.
  copy->SetAutotext(u"");
  // Cleared after Assign, so that nothing it may bring over from the source remains; otherwise one
  // autotext or shortcut could belong to two items.
  copy->SetShortcut(0);
  return true;
}

void TAutomaticFolders::SetUpNewList(int kind, TCustomQymFolder& list) {
  list.SetInheritAutotextOptions(true);
  list.SetInheritSubs(true);
  list.SetInheritApps(true);
  list.SetInheritSubApps(true);
  // The autocorrect list is the only kind kept out of the popup; all other options here are the
  // same for every list.
  list.SetShowInPopup(kind != elAutocorrect);
  list.SetReplace(true);
  list.SetCaseSensitive(false);
  list.SetRemChar(false);
  list.SetAutoPaste(false);
  list.SetAutoModeLeft(2);
  list.SetAutoModeRight(2);
}

}  // namespace qym
