// The window layer's pages of the gallery.
#include "gallery/gallery.h"
#include "sample_form.h"

namespace qym::test {
namespace {

// Labels: wrapped, shortened word by word, disabled; a group box without a
// caption.
class TLabelsForm : public TUniForm {
 public:
  // Child bounds are laid out by hand for a form of 360 by 220: labels 336 wide from x 12 leave 12
  // free on the right.
  TLabelsForm() : TUniForm(L"TLabelsForm", L"Labels " + kWorld, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 360, 220) {
    auto& wrapped = Add<TUniLabel>();
    wrapped.SetWordWrap(true);
    wrapped.SetCaption(L"A wrapped label: " + kWorld + L" and more words to fill a second line of text.");
    wrapped.SetBounds(12, 12, 336, 30);
    auto& shortened = Add<TUniLabel>();
    shortened.SetWordWrap(true);
    // With auto-size off the label keeps its 200 by 30 box, so the long caption overflows it and
    // there is something for the ellipsis to cut.
    shortened.SetAutoSize(false);
    shortened.SetEllipsisPosition(epEndEllipsis);
    shortened.SetCaption(L"Shortened word by word: " + kWorld +
                         L" and many more words than two lines of this label can hold, so the last ones go.");
    shortened.SetBounds(12, 60, 200, 30);
    auto& disabled = Add<TUniLabel>();
    disabled.SetCaption(L"Disabled: " + kWorld);
    disabled.SetBounds(12, 104, 336, 15);
    disabled.SetEnabled(false);
    auto& group = Add<TUniGroupBox>();
    group.SetBounds(12, 130, 336, 76);
    // Added to the group, not the form, so its bounds count from the group's corner: y 20 here is
    // y 150 on the form.
    auto& inside = group.Add<TUniLabel>();
    inside.SetCaption(L"A group box without a caption");
    inside.SetBounds(12, 20, 300, 15);
    auto& button = group.Add<TUniButton>();
    button.SetCaption(L"&Disabled button");
    button.SetBounds(12, 40, 140, 26);
    button.SetEnabled(false);
  }
};

// The sample form with the hint of its edit showing.
class THintForm : public TSampleForm {
 public:
  THintForm() {
    OnShow = [this](TUniForm&) {
      RECT r;
      GetWindowRect(edit->Handle(), &r);
      SetCursorPos(r.left + 40, r.top + 8);
      // The mouse move queued by SetCursorPos is handled first; left waiting, it would reach the
      // form only after the hint was up.
      Application().ProcessMessages();
      Application().ActivateHint(*edit);
    };
  }
};

// Each factory builds a fresh form and hands it over as a unique_ptr, so whoever runs the page
// owns it.
QYM_GALLERY_PAGE("unicode-controls", [] { return std::make_unique<TSampleForm>(); });
QYM_GALLERY_PAGE("unicode-labels", [] { return std::make_unique<TLabelsForm>(); });
QYM_GALLERY_PAGE("unicode-hint", [] { return std::make_unique<THintForm>(); });

}  // namespace
}  // namespace qym::test
