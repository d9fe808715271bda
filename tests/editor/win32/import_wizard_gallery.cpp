// The gallery's pages of the import wizard, translated from the language
// library beside the gallery program: each of its pages in turn, the
// sources page with a script missing (in red, the information line
// shown) and with every reader the program may have, the options page
// while the imports run, and the finish page after nothing was chosen.
#include <windows.h>

#include <memory>

#include "controls/unicode/message_forms.h"
#include "editor/win32/import_wizard.h"
#include "gallery/gallery.h"
#include "services/translator.h"
#include "support/win32/window_layer_support.h"

namespace qym {
namespace {

using test::UseProgramLanguage;

// Imports that do nothing, with the readers a page wants.
class TGalleryImports : public IWizardImports {
 public:
  explicit TGalleryImports(TWizardReaders readers) : readers_(readers) {}
  TWizardReaders Readers() const override { return readers_; }
  void Import(TWizardSource, const std::u16string&, bool, bool) override {}
  void LearnFromMail() override {}

 private:
  TWizardReaders readers_;
};

class TGalleryWizard : public TImportWizard {
 public:
  TGalleryWizard(TWizardReaders readers, TWizardFinds finds) : imports_(readers) {
    UseProgramLanguage();
    SetImports(&imports_);
    SetSourceFinder([finds] { return finds; });
    Prepare(true, true);
  }
  // Next clicked `times` times.
  TGalleryWizard& Next(int times) {
    for (int i = 0; i < times; ++i) Advance();
    return *this;
  }

 private:
  TGalleryImports imports_;
};

// Word 2007 and a script that is not where the registry says.
TWizardFinds Machine() { return {12, u"C:\\users\\me\\Documents\\autohotkey.ahk", u"", u"", false}; }
// The program reads GhostTyper and Direct Access files; it does not learn from mail yet.
constexpr TWizardReaders kProgramReaders{true, true, true, true, false};

std::unique_ptr<TUniForm> Page(int nexts) {
  auto wizard = std::make_unique<TGalleryWizard>(kProgramReaders, Machine());
  wizard->Next(nexts);
  return wizard;
}

QYM_GALLERY_PAGE("import-wizard-welcome", [] { return Page(0); });
QYM_GALLERY_PAGE("import-wizard-sources", [] {
  auto wizard = std::make_unique<TGalleryWizard>(kProgramReaders, Machine());
  wizard->Next(1);
  // The script is asked for but missing: red, with the information line.
  wizard->AHKCheck->SetChecked(true);
  return std::unique_ptr<TUniForm>(std::move(wizard));
});
QYM_GALLERY_PAGE("import-wizard-sources-all-readers", [] {
  auto wizard = std::make_unique<TGalleryWizard>(
      TWizardReaders{true, true, true, true, true},
      TWizardFinds{11, u"", u"C:\\phrases\\ghost.gtx|", u"C:\\Windows\\win.ini", true});
  wizard->Next(1);
  return std::unique_ptr<TUniForm>(std::move(wizard));
});
QYM_GALLERY_PAGE("import-wizard-options", [] { return Page(2); });
QYM_GALLERY_PAGE("import-wizard-importing", [] {
  auto wizard = std::make_unique<TGalleryWizard>(kProgramReaders, Machine());
  wizard->Next(2);
  wizard->ShowImporting(873);
  return std::unique_ptr<TUniForm>(std::move(wizard));
});
QYM_GALLERY_PAGE("import-wizard-finish", [] { return Page(3); });
QYM_GALLERY_PAGE("import-wizard-nothing-chosen", [] {
  auto wizard = std::make_unique<TGalleryWizard>(kProgramReaders, Machine());
  wizard->Next(1);
  wizard->WordCheck->SetChecked(false);
  wizard->Next(1);
  return std::unique_ptr<TUniForm>(std::move(wizard));
});

}  // namespace
}  // namespace qym
