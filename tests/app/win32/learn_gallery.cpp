// The gallery's pages of the auto-learn dialogs: the learn dialog with the
// sentences of a short text, and the word list with and without blocked
// words, each translated from the language library as the program does.
#include <windows.h>

#include "app/win32/autolearn_tool.h"
#include "app/win32/learn_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "gallery/gallery.h"
#include "services/translator.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

// Builds forms of the auto-learn feature, filled with fixed sample data, and registers each under
// a page name for the gallery. Each builder calls UseProgramLanguage before it constructs its
// form, fills the form through the form's own methods and hands ownership to the caller. The learn
// dialog, the word list and the monitor also pass through TranslateComponent, after construction
// and before their data goes in. The word list alone needs a dictionary behind it, which a stub
// with constant answers supplies.
constexpr char16_t kText[] =
    u"Thank you for your message. I will call you back tomorrow morning. Thank you for your message.\r\n"
    u"Please send me the signed contract by Friday. Kind regards from the whole team. "
    u"Thank you for your message. The meeting moves to the large room on the second floor. "
    u"Please send me the signed contract by Friday. Short one. Kind regards from the whole team. "
    u"We will deliver the remaining parts as soon as they arrive from our supplier in Rotterdam.";

std::unique_ptr<TUniForm> LearnDialog() {
  UseProgramLanguage();
  auto form = std::make_unique<TLearnDlg>();
  TranslateComponent(Translator(), form.get());
  // Repeats are part of the sample: kText has eleven sentences but seven different ones, as the
  // thanks come three times and the contract and the regards twice each. "Short one." adds a
  // two-word sentence.
  form->CollectSentences(kText);
  return form;
}

// A dictionary of a few learned words.
class TGalleryWords final : public IWordListDictionary {
 public:
  std::vector<TListedWord> ListWords() override {
    // An entry keeps the character that ends it, a space or a full stop.
    return {{u"arrive ", 3}, {u"contract ", 7}, {u"Friday.", 4}, {u"message.", 12}, {u"morning.", 2},
            {u"Please ", 9}, {u"regards ", 5},  {u"signed ", 3}, {u"supplier ", 2}, {u"Thank ", 15},
            {u"tomorrow ", 6}, {u"whole ", 5}};
  }
  std::u16string BlockedEntryOf(std::u16string_view word) override { return std::u16string(word); }
  // Reports nothing deleted, and the list stays as it is, so both word list pages draw on the same
  // words.
  std::vector<int32_t> DeleteBlocked(std::u16string_view) override { return {}; }
  void ClearDictionary() override {}
};

TGalleryWords& Words() {
  // Static because the form built on this dictionary is returned and outlives the call that made
  // it.
  static TGalleryWords words;
  return words;
}

std::unique_ptr<TUniForm> WordList(const std::u16string& blocked) {
  UseProgramLanguage();
  auto form = std::make_unique<TRemWordsDlg>(Words());
  TranslateComponent(Translator(), form.get());
  // One string carries all the blocked words, separated by line breaks, and is set before Prepare.
  form->SetBlockedWords(blocked);
  form->Prepare();
  return form;
}

// The tool bar as a few typed sentences leave it.
std::unique_ptr<TUniForm> ToolBar() {
  UseProgramLanguage();
  auto form = std::make_unique<TAutoLearnTool>(nullptr);
  const std::pair<const char16_t*, int> words[] = {{u"Thank           (3)[0]", 0}, {u"message.        (2)[0]", 1},
                                                    {u"you             (3)[0]", 2}, {u"for             (3)[1]", 1},
                                                    {u"your            (3)[0]", 4}};
  // Order matters: no index exceeds the number of entries added before it. "for" comes fourth yet
  // goes to 1, and "your" goes to 4 after four others.
  for (const auto& [entry, index] : words) form->WordAdded(entry, index);
  form->SettingsChanged(3, true, 5);
  form->CountersChanged(2, 17);
  form->TextChanged(u"Thank you for your message. See you ");
  // The unfinished tail of the text set above; its finished first sentence follows as an ended
  // one.
  form->SentenceChanged(u"See you ");
  form->SentenceEnded(u"Thank you for your message.");
  form->SentenceEnded(u"The parcel arrives on Monday.");
  form->DebugLine(u"Learned word: message.");
  form->DebugLine(u"Corrections update: \"teh\" was corrected to \"the\", 2 times");
  return form;
}

// The monitor with a verdict of each kind.
std::unique_ptr<TUniForm> Monitor() {
  UseProgramLanguage();
  auto form = std::make_unique<TAutoMon>();
  TranslateComponent(Translator(), form.get());
  // Each verdict pairs its line with a kind, and the kinds 0 to 7 occur once each.
  form->ShowVerdicts({{u"quick brown fox jumps. - 412", 0},
                      {u"lazy  - Bad word score - 1", 1},
                      {u"quick brown  - Connection count low", 2},
                      {u"quick brown fox - Bad variance score - 11", 3},
                      {u"quick brown fox", 4},
                      {u"quick brown cat", 5},
                      {u"quick  - Too short", 6},
                      {u"Nothing found", 7}});
  return form;
}

QYM_GALLERY_PAGE("learn-dialog", [] { return LearnDialog(); });
QYM_GALLERY_PAGE("learn-monitor", [] { return Monitor(); });
QYM_GALLERY_PAGE("learn-tool-bar", [] { return ToolBar(); });
QYM_GALLERY_PAGE("learn-word-list", [] { return WordList(u""); });
// Three blocked words, one of them ending in an asterisk; the lambda supplies the argument, so
// both word list pages share one builder.
QYM_GALLERY_PAGE("learn-word-list-blocked", [] { return WordList(u"password\r\nsecret*\r\nbank"); });

}  // namespace
}  // namespace qym::test
