/*
 * Pure arithmetic for placing a picture, without touching a window: one function limits a preview
 * form's extent, the other returns a drawing rectangle from sizes and flags.
 */
#include "controls/unicode/picture_preview.h"

#include <algorithm>

namespace qym {

int PreviewClientExtent(int monitorExtent, int formClient, int panelClient, int picture, int borders) {
  return std::min(monitorExtent * 3 / 4, formClient + picture - panelClient + borders);
}

TPictureRect FitPicture(int width, int height, int clientWidth, int clientHeight, bool stretch, bool proportional,
                        bool center) {
  int w = width, h = height;
  if (stretch || (proportional && (w > clientWidth || h > clientHeight))) {
    // A side of zero has no aspect and would divide by zero, so such a picture takes the client's
    // size.
    if (proportional && w > 0 && h > 0) {
      // The longer side fills the client, unless the other one then
      // overflows.
      const double aspect = double(w) / double(h);
      if (w > h) {
        w = clientWidth;
        h = int(clientWidth / aspect);
        // 300x200 in a 300x100 client: full width needs 200 rows, so the height becomes 100 and
        // the width 150.
        if (h > clientHeight) {
          h = clientHeight;
          w = int(clientHeight * aspect);
        }
      } else {
        h = clientHeight;
        w = int(clientHeight * aspect);
        if (w > clientWidth) {
          w = clientWidth;
          h = int(clientWidth / aspect);
        }
      }
    } else {
      w = clientWidth;
      h = clientHeight;
    }
  }
  TPictureRect r{0, 0, w, h};
  // A picture larger than the client gets a negative offset and overhangs equally on both sides.
  if (center) {
    r.Left = (clientWidth - w) / 2;
    r.Top = (clientHeight - h) / 2;
  }
  return r;
}

}  // namespace qym
