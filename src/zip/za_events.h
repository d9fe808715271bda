// The events of the archive component. Each handler gets the component
// that fires it; "var" parameters of the published events are references
// the handler may change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/text_convert.h"
#include "zip/za_types.h"

namespace qym::zip {

class TZABaseArchiver;

using TZAProgressEvent = std::function<void(TZABaseArchiver& sender, double progress,
                                            TZAProcessOperation operation, TZAProgressPhase phase,
                                            bool& cancel)>;
using TZAFileProgressEvent =
    std::function<void(TZABaseArchiver& sender, const std::u16string& fileName, double progress,
                       TZAProcessOperation operation, TZAProgressPhase phase, bool& cancel)>;
using TZACopyTempFileProgressEvent =
    std::function<void(TZABaseArchiver& sender, double progress, TZAProgressPhase phase, bool& cancel)>;
using TZAConfirmOverwriteEvent = std::function<void(
    TZABaseArchiver& sender, const std::u16string& sourceFileName, std::u16string& destFileName, bool& confirm)>;
using TZAConfirmProcessFileEvent = std::function<void(
    TZABaseArchiver& sender, const std::u16string& fileName, TZAProcessOperation operation, bool& confirm)>;
using TZAOnPasswordEvent = std::function<void(TZABaseArchiver& sender, const std::u16string& fileName,
                                              std::string& newPassword, bool& skipFile)>;
using TZAProcessFileFailureEvent =
    std::function<void(TZABaseArchiver& sender, const std::u16string& fileName, TZAProcessOperation operation,
                       int nativeError, int errorCode, const std::u16string& errorMessage, TZAAction& action)>;
using TZAOnRequestBlankVolumeEvent = std::function<void(TZABaseArchiver& sender, int volumeNumber,
                                                        std::u16string& volumeFileName, bool& cancel)>;
using TZAOnRequestFirstVolumeEvent =
    std::function<void(TZABaseArchiver& sender, std::u16string& volumeFileName, bool& cancel)>;
using TZAOnRequestLastVolumeEvent =
    std::function<void(TZABaseArchiver& sender, std::u16string& volumeFileName, bool& cancel)>;
using TZAOnRequestMiddleVolumeEvent = std::function<void(TZABaseArchiver& sender, int volumeNumber,
                                                         std::u16string& volumeFileName, bool& cancel)>;
using TZAOnDiskFullEvent = std::function<void(TZABaseArchiver& sender, int volumeNumber,
                                              const std::u16string& volumeFileName, bool& cancel)>;
using TZAOnStoreFileEvent =
    std::function<void(TZABaseArchiver& sender, std::u16string& fileName, uint32_t& fileAttr,
                       std::string& comment, const std::u16string& originalFileName)>;
using TZAOnExtractFileEvent = std::function<void(TZABaseArchiver& sender, std::u16string& fileName,
                                                 uint32_t& fileAttr, const std::string& comment)>;
using TZANotifyEvent = std::function<void(TZABaseArchiver& sender)>;

// The confirmation boxes of the events' default actions. A window layer
// may give the component a TZAConfirmBox; without one every box answers
// its safe choice (No, Cancel or Abort), so nothing waits for a user the
// program does not have.
enum class TZABoxButtons : uint8_t {
  YesNoNoToAllYesToAll,  // overwrite prompt
  AbortIgnore,           // a name too long
  AbortRetryIgnore,      // a failed entry
  OkCancel               // disk requests
};
enum class TZABoxAnswer : uint8_t { Yes, No, NoToAll, YesToAll, Abort, Retry, Ignore, Ok, Cancel };
using TZAConfirmBox = std::function<TZABoxAnswer(const std::u16string& text, TZABoxButtons buttons)>;

}  // namespace qym::zip
