// The functions of the system libraries that the program needs only at a
// user's request, in tables that their library fills at the first use
// (system_library.h): none of these libraries is mapped at start.
//
//   comdlg32  the open, save and font dialogs
//   winmm     sounds
//   msimg32   pictures drawn with transparency or blended
//   oleacc    the accessible caret of other programs
//   crypt32   the check of a secure server's certificate
//   oleaut32  automation: late-bound calls to other programs (the word
//             processor, the mail client, the directory), their strings,
//             variants and dates
//
// Each getter loads its library once and throws ESystemLibraryMissing,
// naming the library or the function, when it cannot; the tables stay
// valid for the life of the process, on every thread.
#pragma once

#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <oleacc.h>
#include <oleauto.h>
#include <wincrypt.h>

#include "base/win32/system_library.h"

namespace qym {

struct TCommonDialogCalls {
  decltype(&::GetOpenFileNameW) GetOpenFileNameW;
  decltype(&::GetSaveFileNameW) GetSaveFileNameW;
  decltype(&::ChooseFontW) ChooseFontW;
};
const TCommonDialogCalls& CommonDialogCalls();

struct TSoundCalls {
  decltype(&::PlaySoundW) PlaySoundW;
  decltype(&::sndPlaySoundW) sndPlaySoundW;
};
const TSoundCalls& SoundCalls();

struct TBlendCalls {
  decltype(&::AlphaBlend) AlphaBlend;
  decltype(&::TransparentBlt) TransparentBlt;
};
const TBlendCalls& BlendCalls();

struct TAccessibilityCalls {
  decltype(&::AccessibleObjectFromEvent) AccessibleObjectFromEvent;
  decltype(&::AccessibleObjectFromPoint) AccessibleObjectFromPoint;
  decltype(&::AccessibleObjectFromWindow) AccessibleObjectFromWindow;
};
const TAccessibilityCalls& AccessibilityCalls();
// The interface of an accessible object (the library's own constant is
// data of the library, which would have it mapped at start).
extern const IID kAccessibleInterface;

struct TCertificateCalls {
  decltype(&::CertGetCertificateChain) CertGetCertificateChain;
  decltype(&::CertVerifyCertificateChainPolicy) CertVerifyCertificateChainPolicy;
  decltype(&::CertFreeCertificateChain) CertFreeCertificateChain;
  decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
};
const TCertificateCalls& CertificateCalls();

struct TOleAutomationCalls {
  decltype(&::GetActiveObject) GetActiveObject;
  decltype(&::SysAllocString) SysAllocString;
  decltype(&::SysAllocStringLen) SysAllocStringLen;
  decltype(&::SysFreeString) SysFreeString;
  decltype(&::SysStringLen) SysStringLen;
  decltype(&::VarDateFromStr) VarDateFromStr;
  decltype(&::VariantChangeType) VariantChangeType;
  decltype(&::VariantClear) VariantClear;
  decltype(&::VariantInit) VariantInit;
  decltype(&::VariantTimeToSystemTime) VariantTimeToSystemTime;
};
const TOleAutomationCalls& OleAutomationCalls();

}  // namespace qym
