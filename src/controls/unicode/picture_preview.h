// Where a picture is drawn: in an image control, and in the form that
// previews it, which is large enough to show the picture whole inside its
// panel but at most three quarters of the monitor.
#pragma once

namespace qym {

// One extent (width or height) of the form's client area: the form's
// client extent grows by what the picture needs beyond the panel's inside,
// plus the room of the panel's border on both sides (`borders`: 10 pixels
// at 96 dpi, scaled with the screen), and is cut at three quarters of the
// monitor.
int PreviewClientExtent(int monitorExtent, int formClient, int panelClient, int picture, int borders);

struct TPictureRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TPictureRect&) const = default;
};

// Where an image control of `clientWidth` x `clientHeight` draws a picture:
// at its own size, or stretched to the client with `stretch`; with
// `proportional` the picture keeps its shape, and one larger than the
// client is made smaller even without `stretch`; with `center` it stands in
// the middle.
TPictureRect FitPicture(int width, int height, int clientWidth, int clientHeight, bool stretch, bool proportional,
                        bool center);

}  // namespace qym
