// How a control aligns its text.
#pragma once

namespace qym {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

}  // namespace qym
