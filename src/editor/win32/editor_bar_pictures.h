// The pictures of the editor's tool bar (the new layout): new folder, new
// phrase, delete, move down, move up and search, drawn at run time in
// colour at the screen's resolution, so they are sharp at every dpi.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace qym {

// The order of the pictures in the list.
enum TEditorBarPicture { ebNewFolder, ebNewPhrase, ebDelete, ebDown, ebUp, ebSearch, ebCount };

// A list of the pictures, 16 pixels square at 96 dpi and scaled to `dpi`,
// on a transparent ground; the caller owns it.
HIMAGELIST MakeEditorBarImages(int dpi);

}  // namespace qym
