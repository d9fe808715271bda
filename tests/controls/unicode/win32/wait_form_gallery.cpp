// The gallery's pages of the wait window: with its message alone, and
// with its progress bar and Cancel button.
#include <windows.h>

#include <memory>

#include "controls/unicode/wait_form.h"
#include "gallery/gallery.h"

namespace qym {
namespace {

std::unique_ptr<TUniForm> WaitPage(bool progress) {
  auto form = std::make_unique<TWaitForm>();
  form->SetMessage(progress ? u"Reading the sent mail" : u"Optimizing the imported phrases...");
  if (progress) {
    form->ShowProgress(0, 100, 40);
    form->ShowCancel([] {});
  }
  form->OnShow = [](TUniForm& shown) {
    auto& wait = static_cast<TWaitForm&>(shown);
    wait.ShowWaiting();
    SetWindowPos(wait.Handle(), nullptr, 16, 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  return form;
}

QYM_GALLERY_PAGE("wait-window", [] { return WaitPage(false); });
QYM_GALLERY_PAGE("wait-window-progress", [] { return WaitPage(true); });

}  // namespace
}  // namespace qym
