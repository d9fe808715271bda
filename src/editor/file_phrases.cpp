/*
 * Makes a phrase whose text is a macro naming a file, so the file's content isn't read here.
 * AddFilePhrase rules out missing files and word processor documents, builds the text, asks the
 * user if the dialog is on, and only then inserts. The dialog's answer is applied to the finished
 * phrase, so every earlier exit leaves the folder as it was.
 */
#include "editor/file_phrases.h"

#include "base/file_paths.h"
#include "editor/editor_drops.h"
#include "editor/editor_settings.h"
#include "services/message_dialogs.h"
#include "store/folders.h"
#include "store/phrases.h"

namespace qym {

TNewPhraseRequest FilePhraseRequest(const TCustomQymFolder& folder, const std::u16string& path,
                                    const TEditorSettings& settings) {
  TNewPhraseRequest request = NewPhraseRequestFor(folder, u"");
  request.Description = DroppedDescription(WideExtractFileName(path), settings.MaxDescLength);
  request.RestrictHotkeys = settings.RestrictHotkeys;
  request.Formats = TOfferedFormats{false, true, false, false, false, false};
  request.LastFormat = settings.LastFormat;
  // The dialog's expert mode is the reverse of the stored simple mode.
  request.ExpertMode = !settings.SimpleMode;
  return request;
}

TQymPhrase* InsertTextPhrase(TCustomQymFolder& folder, TCustomQymData* after, const std::u16string& description,
                             const std::u16string& owner, const std::u16string& text) {
  TCustomQymData* item = folder.InsertNew(after, ikPhrase, description, owner);
  // The cast is made only after IsPhrase confirms the type; a null item gives null.
  auto* phrase = item && item->IsPhrase() ? static_cast<TQymPhrase*>(item) : nullptr;
  // A text the file could not be loaded again with is not taken (the file's
  // log says why): no empty phrase stays in its place.
  if (phrase && !phrase->SetContentFromStreams(text, u"", u"", nullptr, nullptr, u"", u"")) {
    phrase->Delete();
    return nullptr;
  }
  return phrase;
}

TFilePhraseResult AddFilePhrase(const std::u16string& path, TCustomQymFolder& folder, TCustomQymData* after,
                                const std::u16string& owner, const TEditorSettings& settings, IFilePhraseHost& host) {
  if (!host.FileExists(path)) return {TFilePhraseOutcome::NoFile, nullptr};
  if (DroppedFileKind(path) == TDroppedFile::WordDocument) return {TFilePhraseOutcome::WordDocument, nullptr};
  // The kind is fixed to File, so even an ".exe" gets the text file macro here, not the run macro.
  const std::u16string text = FilePhraseText(FileMacroOf(TDroppedFile::File, path), path);
  const std::u16string fileName = WideExtractFileName(path);
  std::u16string description = fileName;
  TNewPhraseAnswer answer;
  // Kept for the steps after the insertion, since the answer means something only if the dialog
  // was shown.
  const bool asked = IsOptionalDialogEnabled(0);
  if (asked) {
    answer = host.AskNewPhrase(FilePhraseRequest(folder, path, settings));
    if (!answer.Accepted()) return {TFilePhraseOutcome::Cancelled, nullptr};
    // An emptied description would leave a nameless phrase: the file's
    // name stays.
    if (!answer.Description.empty()) description = answer.Description;
  }
  TQymPhrase* phrase = InsertTextPhrase(folder, after, description, owner, text);
  if (!phrase) return {TFilePhraseOutcome::Refused, nullptr};
  if (asked) {
    ApplyNewPhraseAnswer(*phrase, answer, u"");
    // Reached only once the phrase exists, so cancelling or a refused insertion leaves the dialog
    // switched on.
    if (answer.DoNotShowAgain) DialogFlags()[0] = false;
  }
  return {TFilePhraseOutcome::Added, phrase};
}

}  // namespace qym
