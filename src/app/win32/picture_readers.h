// The pictures of picture phrases, read through the picture class: what
// the phrase store is given as its picture readers at the program's start.
#pragma once

#include "store/picture_port.h"

namespace qym {

// The readers; one per process.
IPictureReaders& PictureReaders();

}  // namespace qym
