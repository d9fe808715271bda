/*
 * Gives each ready-made source or target its one data format, created with the component as owner.
 * The destructors call ShutDown while that format still exists.
 */
#include "controls/dragdrop/win32/drop_components.h"

#include <windows.h>

#include "base/text_convert.h"
#include "controls/dragdrop/win32/graphic_media.h"

namespace qym::dragdrop {

TDropTextSource::TDropTextSource() : text_(std::make_unique<TTextDataFormat>(this)) {}

// Left to the base destructor, ShutDown would come after text_ is gone, yet its clipboard flush
// still renders from it.
TDropTextSource::~TDropTextSource() { ShutDown(); }

TDropTextTarget::TDropTextTarget() : text_(std::make_unique<TTextDataFormat>(this)) {}

TDropTextTarget::~TDropTextTarget() { ShutDown(); }

std::u16string TDropTextTarget::WideText() const {
  if (!UnicodeText().empty() || Text().empty()) return UnicodeText();
  return StringToWideStringEx(Text(), CP_ACP);
}

TDropBMPSource::TDropBMPSource() : bitmap_(std::make_unique<TBitmapDataFormat>(this)) { DragTypes = TDragTypes{dtCopy}; }

TDropBMPSource::~TDropBMPSource() { ShutDown(); }

void TDropBMPSource::SetBitmap(HBITMAP bitmap, HPALETTE palette) {
  bitmap_->SetDib(DibFromBitmap(bitmap, palette));
  bitmap_->SetPalette(EntriesOfPalette(palette));
}

HBITMAP TDropBMPSource::CreateBitmap() const { return BitmapFromDib(bitmap_->Dib()); }

}  // namespace qym::dragdrop
