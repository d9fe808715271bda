// The set's own data formats and conversions, registered once.
#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

void RegisterStandardFormats() {
  RegisterDataFormat(TFeedbackDataFormat::Class());
  RegisterFeedbackFormats();
}

}  // namespace qym::dragdrop
