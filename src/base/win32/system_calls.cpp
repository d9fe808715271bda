/*
 * Fills tables of function pointers from system libraries on demand. Each getter holds two
 * function-local statics: a TSystemLibrary, which maps the library at the first lookup, and the
 * table built from its addresses, so later calls only return the same reference. C++ initialises
 * such statics once even when several threads arrive together. If a lookup throws, the table stays
 * unbuilt and the next call tries again.
 */
#include "base/win32/system_calls.h"

namespace qym {

// {618736E0-3C3D-11CF-810C-00AA00389B71}
const IID kAccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A table is complete or not there at all: one missing function throws out of the initialiser, and
// the caller gets none of the others either.
const TCommonDialogCalls& CommonDialogCalls() {
  static TSystemLibrary library(L"comdlg32.dll");
  // The initialisers go by position, so they must follow the order of the struct's members. The
  // two file dialog functions have the same signature, so swapping them would still compile.
  static const TCommonDialogCalls calls{
      library.Function<decltype(TCommonDialogCalls::GetOpenFileNameW)>("GetOpenFileNameW"),
      library.Function<decltype(TCommonDialogCalls::GetSaveFileNameW)>("GetSaveFileNameW"),
      library.Function<decltype(TCommonDialogCalls::ChooseFontW)>("ChooseFontW"),
  };
  return calls;
}

const TSoundCalls& SoundCalls() {
  static TSystemLibrary library(L"winmm.dll");
  static const TSoundCalls calls{
      library.Function<decltype(TSoundCalls::PlaySoundW)>("PlaySoundW"),
      library.Function<decltype(TSoundCalls::sndPlaySoundW)>("sndPlaySoundW"),
  };
  return calls;
}

const TBlendCalls& BlendCalls() {
  static TSystemLibrary library(L"msimg32.dll");
  static const TBlendCalls calls{
      library.Function<decltype(TBlendCalls::AlphaBlend)>("AlphaBlend"),
      library.Function<decltype(TBlendCalls::TransparentBlt)>("TransparentBlt"),
  };
  return calls;
}

const TAccessibilityCalls& AccessibilityCalls() {
  static TSystemLibrary library(L"oleacc.dll");
  static const TAccessibilityCalls calls{
      library.Function<decltype(TAccessibilityCalls::AccessibleObjectFromEvent)>("AccessibleObjectFromEvent"),
      library.Function<decltype(TAccessibilityCalls::AccessibleObjectFromPoint)>("AccessibleObjectFromPoint"),
      library.Function<decltype(TAccessibilityCalls::AccessibleObjectFromWindow)>("AccessibleObjectFromWindow"),
  };
  return calls;
}

const TCertificateCalls& CertificateCalls() {
  static TSystemLibrary library(L"crypt32.dll");
  // The functions that free chains and contexts come with those that build and check them, so a
  // caller holding this table can release what it obtained.
  static const TCertificateCalls calls{
      library.Function<decltype(TCertificateCalls::CertGetCertificateChain)>("CertGetCertificateChain"),
      library.Function<decltype(TCertificateCalls::CertVerifyCertificateChainPolicy)>(
          "CertVerifyCertificateChainPolicy"),
      library.Function<decltype(TCertificateCalls::CertFreeCertificateChain)>("CertFreeCertificateChain"),
      library.Function<decltype(TCertificateCalls::CertFreeCertificateContext)>("CertFreeCertificateContext"),
  };
  return calls;
}

const TOleAutomationCalls& OleAutomationCalls() {
  static TSystemLibrary library(L"oleaut32.dll");
  // All ten addresses are resolved at the first call, even if the caller wants just one string
  // function.
  static const TOleAutomationCalls calls{
      library.Function<decltype(TOleAutomationCalls::GetActiveObject)>("GetActiveObject"),
      library.Function<decltype(TOleAutomationCalls::SysAllocString)>("SysAllocString"),
      library.Function<decltype(TOleAutomationCalls::SysAllocStringLen)>("SysAllocStringLen"),
      library.Function<decltype(TOleAutomationCalls::SysFreeString)>("SysFreeString"),
      library.Function<decltype(TOleAutomationCalls::SysStringLen)>("SysStringLen"),
      library.Function<decltype(TOleAutomationCalls::VarDateFromStr)>("VarDateFromStr"),
      library.Function<decltype(TOleAutomationCalls::VariantChangeType)>("VariantChangeType"),
      library.Function<decltype(TOleAutomationCalls::VariantClear)>("VariantClear"),
      library.Function<decltype(TOleAutomationCalls::VariantInit)>("VariantInit"),
      library.Function<decltype(TOleAutomationCalls::VariantTimeToSystemTime)>("VariantTimeToSystemTime"),
  };
  return calls;
}

}  // namespace qym
