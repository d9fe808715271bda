// The gallery's pages of the options dialog: each of its thirteen pages,
// in expert mode (all nodes in the tree), with the values a user may have
// set and in the language library beside the gallery program.
#include <windows.h>

#include <memory>

#include "app/win32/settings_form.h"
#include "controls/unicode/message_forms.h"
#include "gallery/gallery.h"
#include "options_fakes.h"

namespace qym::test {
namespace {

// One host serves all the pages: the static is built on the first call and kept until the program
// ends, so whatever one page changes in it is still there for the next.
TRecordingOptionsHost& GalleryHost() {
  static TRecordingOptionsHost host = [] {
    // Comes before the host is made, because the host's constructor takes its list of language
    // names from Translator().
    UseProgramLanguage();
    TRecordingOptionsHost made;
    made.settings.SetBool(kSectionGeneral, u"SimpleMode", false);
    made.settings.SetText(kSectionGeneral, u"ProxyServer", u"proxy.example.com");
    made.settings.SetInt(kSectionGeneral, u"ProxyPort", 3128);
    made.settings.SetText(kSectionAutoLearn, u"AllowedApps", u"notepad.exe|winword.exe");
    made.settings.SetInt(kSectionExpert, u"KeyDelay", 20);
    // The fake host does not derive its facts from its settings, so expert mode is stated here as
    // well as by SimpleMode above; change the two together.
    made.facts.expert = true;
    made.facts.mailClientInstalled = true;
    made.facts.hasLearnedWords = true;
    made.facts.updateCheck = true;
    made.facts.learnDialogs = true;
    made.facts.editDictionary = true;
    made.facts.monitorWindow = true;
    return made;
  }();
  return host;
}

std::unique_ptr<TUniForm> OptionsPage(int node) {
  auto form = std::make_unique<TSettingsForm>();
  // The form gets a plain pointer; the host is static, so it outlives the form handed to the
  // caller.
  form->SetHost(&GalleryHost());
  form->ApplyLanguage();
  form->Prepare();
  form->SelectNode(node);
  return form;
}

// Nodes count from 1 in the order of the full expert tree: Features is 1, and Visual, five below
// it, is 6. Each lambda puts off making the form until it is called.
QYM_GALLERY_PAGE("options-features", [] { return OptionsPage(1); });
QYM_GALLERY_PAGE("options-hotkeys", [] { return OptionsPage(2); });
QYM_GALLERY_PAGE("options-network", [] { return OptionsPage(3); });
QYM_GALLERY_PAGE("options-proxy", [] { return OptionsPage(4); });
QYM_GALLERY_PAGE("options-updates", [] { return OptionsPage(5); });
QYM_GALLERY_PAGE("options-visual", [] { return OptionsPage(6); });
QYM_GALLERY_PAGE("options-popups", [] { return OptionsPage(7); });
QYM_GALLERY_PAGE("options-autolearn", [] { return OptionsPage(8); });
QYM_GALLERY_PAGE("options-advanced", [] { return OptionsPage(9); });
QYM_GALLERY_PAGE("options-text-input", [] { return OptionsPage(10); });
QYM_GALLERY_PAGE("options-text-output", [] { return OptionsPage(11); });
QYM_GALLERY_PAGE("options-paste-method", [] { return OptionsPage(12); });
QYM_GALLERY_PAGE("options-miscellaneous", [] { return OptionsPage(13); });

}  // namespace
}  // namespace qym::test
