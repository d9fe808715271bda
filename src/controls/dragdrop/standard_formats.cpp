// The set's own data formats and conversions, registered once.
#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/graphic_formats.h"
#include "controls/dragdrop/item_id_lists.h"
#include "controls/dragdrop/simple_formats.h"
#include "controls/dragdrop/text_formats.h"

namespace qym::dragdrop {

// Registers the feedback data format class here, before the group calls; RegisterTextFormats
// instead registers its own classes and then their conversions. Nothing here checks for an earlier
// call, so the caller keeps it to one.
void RegisterStandardFormats() {
  RegisterDataFormat(TFeedbackDataFormat::Class());
  RegisterFeedbackFormats();
  RegisterFileDescriptorFormats();
  RegisterTextFormats();
  RegisterFileNameFormats();
  RegisterItemIdListFormats();
  RegisterGraphicFormats();
}

}  // namespace qym::dragdrop
