// The size of the form that previews a picture: large enough to show the
// picture whole inside its panel, at most three quarters of the monitor.
#pragma once

namespace qym {

// One extent (width or height) of the form's client area: the form's
// client extent grows by what the picture needs beyond the panel's inside,
// plus 10 pixels of room, and is cut at three quarters of the monitor.
int PreviewClientExtent(int monitorExtent, int formClient, int panelClient, int picture);

}  // namespace qym
