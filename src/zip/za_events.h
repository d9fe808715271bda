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
    std::function<void(TZABaseArchiver& sender, const WideString& fileName, double progress,
                       TZAProcessOperation operation, TZAProgressPhase phase, bool& cancel)>;
using TZACopyTempFileProgressEvent =
    std::function<void(TZABaseArchiver& sender, double progress, TZAProgressPhase phase, bool& cancel)>;
using TZAConfirmOverwriteEvent = std::function<void(
    TZABaseArchiver& sender, const WideString& sourceFileName, WideString& destFileName, bool& confirm)>;
using TZAConfirmProcessFileEvent = std::function<void(
    TZABaseArchiver& sender, const WideString& fileName, TZAProcessOperation operation, bool& confirm)>;
using TZAOnPasswordEvent = std::function<void(TZABaseArchiver& sender, const WideString& fileName,
                                              std::string& newPassword, bool& skipFile)>;
using TZAProcessFileFailureEvent =
    std::function<void(TZABaseArchiver& sender, const WideString& fileName, TZAProcessOperation operation,
                       int nativeError, int errorCode, const WideString& errorMessage, TZAAction& action)>;
using TZAOnRequestBlankVolumeEvent = std::function<void(TZABaseArchiver& sender, int volumeNumber,
                                                        WideString& volumeFileName, bool& cancel)>;
using TZAOnRequestFirstVolumeEvent =
    std::function<void(TZABaseArchiver& sender, WideString& volumeFileName, bool& cancel)>;
using TZAOnRequestLastVolumeEvent =
    std::function<void(TZABaseArchiver& sender, WideString& volumeFileName, bool& cancel)>;
using TZAOnRequestMiddleVolumeEvent = std::function<void(TZABaseArchiver& sender, int volumeNumber,
                                                         WideString& volumeFileName, bool& cancel)>;
using TZAOnDiskFullEvent = std::function<void(TZABaseArchiver& sender, int volumeNumber,
                                              const WideString& volumeFileName, bool& cancel)>;
using TZAOnStoreFileEvent =
    std::function<void(TZABaseArchiver& sender, WideString& fileName, uint32_t& fileAttr,
                       std::string& comment, const WideString& originalFileName)>;
using TZAOnExtractFileEvent = std::function<void(TZABaseArchiver& sender, WideString& fileName,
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
using TZAConfirmBox = std::function<TZABoxAnswer(const WideString& text, TZABoxButtons buttons)>;

}  // namespace qym::zip
