/*
 * Copies what is selected in another program and makes a phrase of it. `NewPhraseFromSelection`
 * first checks that the program is free and the file can be written, `CopySelection` fetches the
 * selection through the clipboard, and `MakePhrase` either asks the user in a dialog or saves
 * without asking. The free functions decide what can be offered, how the phrase is described and
 * which streams go into it. For a phrase-server file, write access is obtained before the phrase
 * is made and held until `MakePhrase` has returned.
 */
#include "app/selection_phrase.h"

#include <exception>
#include <memory>

#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "macros/macro_compose.h"
#include "macros/macro_table.h"
#include "services/macro_scan.h"
#include "services/message_dialogs.h"
#include "store/folders.h"
#include "store/phrase_file.h"
#include "store/phrases.h"

namespace qym {
namespace {

// Before the copy, the target settles in the foreground.
constexpr int kBeforeCopy = 200;
// How often the clipboard is asked whether the copy has come.
constexpr int kCopyPoll = 10;

// Sets a flag for a scope.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  // The flag goes to false, not to its earlier value, so scopes on one flag must not nest; the
  // test of `copying_` at the start of the command sees to that.
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

// A phrase-server file's modification: opened before anything is made,
// flushed and ended however the work ends.
class TServerModification {
 public:
  // The caller must already have been granted write access, as the constructor requests nothing.
  TServerModification(TCustomQymFile& file, TMainLog& log) : file_(file), log_(log) {}
  ~TServerModification() {
    // An exception leaving a destructor would end the program, so a failed flush is logged and the
    // modification is still ended.
    try {
      file_.Flush();
    } catch (const std::exception& e) {
      log_.WriteError(u"NewPhraseFromSelection: ", e.what(), 20);
    }
    file_.EndModification();
  }
  TServerModification(const TServerModification&) = delete;
  TServerModification& operator=(const TServerModification&) = delete;

 private:
  TCustomQymFile& file_;
  TMainLog& log_;
};

}  // namespace

// ---------------------------------------------------------------- rules

bool IsWebAddress(std::u16string_view text) {
  const std::u16string address = WideLowerCase(WideTrim(text));
  if (address.size() < 9) return false;
  if (address.rfind(u"http://", 0) != 0 && address.rfind(u"https://", 0) != 0 && address.rfind(u"www.", 0) != 0)
    return false;
  // A blank or line break inside means that more than an address was selected, such as a sentence
  // that begins with one.
  return address.find_first_of(u" \r\n\t") == std::u16string::npos;
}

TOfferedFormats OfferedFormats(const TSelection& selection) {
  const TClipboardContent& c = selection.Content;
  TOfferedFormats offered;
  offered.WebLink = IsWebAddress(c.Text);
  offered.PlainText = !c.Text.empty();
  offered.Rtf = !c.Rtf.empty();
  offered.Html = !c.Html.empty();
  offered.Picture = !c.Picture.empty();
  offered.WordDocument = !selection.Document.empty();
  return offered;
}

std::u16string SelectionDescription(const TSelection& selection, int maxLength,
                                    const std::function<std::u16string(int)>& text) {
  const TClipboardContent& c = selection.Content;
  if (!c.Text.empty()) {
    const size_t length = maxLength > 0 ? size_t(maxLength) : 0;
    // The cut comes before the trim: with a limit of 5, three blanks and "Hello" leave "He". If
    // nothing but blanks is left, or the limit is 0 or less, the kind of content describes the
    // phrase instead.
    const std::u16string description = CleanControlChars(WideTrim(std::u16string_view(c.Text).substr(0, length)));
    if (!description.empty()) return description;
  }
  if (!c.Rtf.empty()) return text(1002);
  if (!c.Html.empty()) return text(999);
  if (!c.Picture.empty()) return text(1003);
  return text(1001);
}

void SetSelectionContent(TQymPhrase& phrase, const TSelection& selection, int saveFormat) {
  const TClipboardContent& c = selection.Content;
  const std::string* picture = c.Picture.empty() ? nullptr : &c.Picture;
  // The picture's format is kept without its dot.
  const std::u16string format = picture && !c.PictureExt.empty() ? c.PictureExt.substr(1) : std::u16string();
  const std::string* document = selection.Document.empty() ? nullptr : &selection.Document;
  // The RTF case leaves the HTML out, the HTML case keeps the RTF, and the document goes along in
  // the default case alone.
  switch (saveFormat) {
    case sfWebLink:
      phrase.SetContentFromStreams(macros::MacroOfValue(macros::mrUrl, WideLowerCase(WideTrim(c.Text))), {}, {},
                                   nullptr, nullptr, {}, {});
      return;
    case sfPlainText:
      phrase.SetContentFromStreams(c.Text, {}, {}, nullptr, nullptr, {}, {});
      return;
    case sfRtf:
      phrase.SetContentFromStreams(c.Text, c.Rtf, {}, picture, nullptr, format, {});
      return;
    case sfHtml:
      phrase.SetContentFromStreams(c.Text, c.Rtf, c.Html, picture, nullptr, format, {});
      return;
    case sfPicture:
      phrase.SetContentFromStreams({}, {}, {}, picture, nullptr, format, {});
      return;
    default:
      phrase.SetContentFromStreams(c.Text, c.Rtf, c.Html, picture, document, format, {});
      return;
  }
}

// ---------------------------------------------------------------- the command

void TSelectionPhrase::NewPhraseFromSelection(TCustomQymData* container, THookSuspension* suspension) {
  // A second call during the copy returns here; `copying_` is set no longer than the block below.
  if (copying_ || host_.ProgramBusy()) return;
  TCustomQymFile* file = nullptr;
  WindowHandle target = 0;
  std::u16string program;
  TSelection selection;
  {
    TFlagScope copying(copying_);
    target = host_.ActivateTarget();
    if (!container) return;
    file = container->AsFile() ? container->AsFile() : container->OwnerFile();
    if (!file) return;
    if (host_.BringModalWindowToFront()) return;
    if (file->IsReadOnly()) {
      log_.WriteLog(u"New phrase from the selection: the phrase file is read-only", lcData, true);
      return;
    }
    program = host_.ProgramFileOf(target);
    selection = CopySelection(target);
  }
  // The user's keys go on; what follows may ask the user.
  if (suspension) suspension->End();
  // For a container that is no folder, the new phrase goes into its parent.
  TCustomQymFolder* folder = container->AsFolder() ? container->AsFolder() : container->Parent();
  if (!folder) return;
  const bool serverFile = file->IsNetworkFile();
  std::unique_ptr<TServerModification> modification;
  if (serverFile) {
    if (!file->RequestWrite()) {
      // `modification` does not exist yet at this point, so a refused request is ended by hand.
      file->EndModification();
      return;
    }
    modification = std::make_unique<TServerModification>(*file, log_);
  }
  // For a server file, the returns from here on run the destructor of `modification`, which
  // flushes and ends it.
  if (selection.Empty()) {
    log_.WriteLog(u"New phrase from the selection: nothing was copied", lcClipboard, true);
    host_.TellNothingSelected();
    return;
  }
  MakePhrase(*folder, *file, selection, program, target);
}

TSelection TSelectionPhrase::CopySelection(WindowHandle target) {
  TSelection selection;
  host_.Wait(kBeforeCopy);
  host_.SaveClipboard();
  // Read before the keys are pressed: a number taken later could already include the copy, and the
  // loop would wait for a change that had come.
  const uint32_t before = host_.ClipboardSequence();
  host_.PressCopyKeys(target);
  // The copy has come once the clipboard changed; a target that copies
  // nothing leaves it as it was.
  bool copied = false;
  // The first test runs before any waiting, so a quick copy costs no delay.
  for (int waited = 0; !copied && waited <= kCopyWait; waited += kCopyPoll) {
    copied = host_.ClipboardSequence() != before;
    if (!copied) host_.Wait(kCopyPoll);
  }
  if (!copied) return selection;
  // The copy has to be read first, because restoring puts the user's earlier content in its place.
  host_.ReadSelection(selection);
  host_.RestoreClipboard();
  return selection;
}

TQymPhrase* TSelectionPhrase::InsertPhrase(TCustomQymFolder& folder, const std::u16string& description) {
  TCustomQymData* item = folder.InsertNew(folder.LastChild(), ikPhrase, description, host_.UserName());
  // Null and an item of another kind both end as null, which `MakePhrase` treats like a cancelled
  // dialog.
  return item && item->IsPhrase() ? static_cast<TQymPhrase*>(item) : nullptr;
}

void TSelectionPhrase::MakePhrase(TCustomQymFolder& folder, TCustomQymFile& file, const TSelection& selection,
                                  const std::u16string& program, WindowHandle target) {
  const std::u16string description =
      SelectionDescription(selection, settings_.MaxDescLength, [this](int n) { return host_.Text(n); });
  TQymPhrase* phrase = nullptr;
  bool openEditor = false;
  if (IsOptionalDialogEnabled(0)) {
    if (host_.BringNewPhraseDialogToFront()) return;
    TNewPhraseRequest request = NewPhraseRequestFor(folder, program);
    request.Description = description;
    request.RestrictHotkeys = settings_.RestrictHotkeys;
    request.Formats = OfferedFormats(selection);
    request.LastFormat = settings_.LastFormat;
    request.ExpertMode = !settings_.SimpleMode;
    const TNewPhraseAnswer answer = host_.AskNewPhrase(request);
    // A description the user emptied falls back to the one made from the selection.
    if (answer.Accepted()) phrase = InsertPhrase(folder, answer.Description.empty() ? description : answer.Description);
    if (phrase) {
      ApplyNewPhraseAnswer(*phrase, answer, request.Application);
      SetSelectionContent(*phrase, selection, answer.SaveFormat);
      // The remembered format changes only after a real choice; otherwise the next dialog starts
      // from the earlier one.
      if (answer.HasSaveChoice) settings_.LastFormat = answer.SaveFormat;
      // Flag 0 belongs to the dialog tested above, so later calls take the branch that does not
      // ask.
      if (answer.DoNotShowAgain) DialogFlags()[0] = false;
      openEditor = answer.Result == kResultYes;
    }
  } else {
    phrase = InsertPhrase(folder, description);
    if (phrase) SetSelectionContent(*phrase, selection, kAllFormats);
  }
  // Reached with null after a cancelled dialog or a failed insertion; the user goes back to the
  // target program.
  if (!phrase) {
    host_.BringToFront(target);
    return;
  }
  // The user's text stays out of the log.
  log_.WriteLog(u"New phrase from the selection: " + IntText(int64_t(phrase->Text().size())) + u" characters",
                lcData, true);
  host_.ShowNewPhrase(*phrase);
  // A server file is flushed when its modification ends.
  if (!file.IsNetworkFile()) {
    try {
      file.Flush();
    } catch (const std::exception& e) {
      log_.WriteError(u"NewPhraseFromSelection: ", e.what(), 20);
    }
  }
  if (openEditor)
    host_.OpenEditorAt(*phrase);
  else
    host_.BringToFront(target);
}

}  // namespace qym
