// The gallery: every window of the program, shown one at a time and
// written as a PNG (scripts/gallery.sh), or measured for the dpi tests.
// A window joins it with one registration in any source that a folder's
// CMakeLists hands to qym_gallery():
//
//   QYM_GALLERY_PAGE("options-dialog", [] { return std::make_unique<TOptionsForm>(); });
//
// The form is shown at the top left of the screen; its OnShow may open
// what else the picture should hold (a hint, a drop-down list). A window
// with a modal loop of its own joins with QYM_GALLERY_MODAL_PAGE.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/uni_forms.h"

namespace qym::gallery {

using TMakePage = std::function<std::unique_ptr<TUniForm>()>;
// A page whose window runs its own modal loop (a system dialog): `run`
// shows it, calls `capture` while it shows, and closes it.
using TCapture = std::function<void()>;
using TRunModalPage = std::function<void(const TCapture& capture)>;

struct TPage {
  std::string name;
  TMakePage make;
  TRunModalPage runModal;
};

bool RegisterPage(std::string name, TMakePage make);
bool RegisterModalPage(std::string name, TRunModalPage run);
// The pages by name.
std::vector<TPage> Pages();

}  // namespace qym::gallery

#define QYM_GALLERY_JOIN2(a, b) a##b
#define QYM_GALLERY_JOIN(a, b) QYM_GALLERY_JOIN2(a, b)
#define QYM_GALLERY_PAGE(name, make) \
  static const bool QYM_GALLERY_JOIN(qymGalleryPage, __COUNTER__) = ::qym::gallery::RegisterPage(name, make)
#define QYM_GALLERY_MODAL_PAGE(name, run) \
  static const bool QYM_GALLERY_JOIN(qymGalleryPage, __COUNTER__) = ::qym::gallery::RegisterModalPage(name, run)
