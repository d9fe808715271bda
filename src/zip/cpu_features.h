// Which processor instructions the crypto and checksum routines may use.
// The AES and SHA extensions and the carry-less multiply are probed once; a
// test switch forces the portable code so both paths run on one machine.
#pragma once

namespace qym::zip {

struct CpuFeatures {
  bool aes = false;    // AES-NI
  bool sha = false;    // SHA extensions (with SSSE3 and SSE4.1, which they need)
  bool clmul = false;  // PCLMULQDQ with SSE4.1 (the CRC-32 folding)
};

// What the processor offers (probed once, never changes).
const CpuFeatures& DetectedCpuFeatures();

// What the crypto routines use now: the detected features unless the
// portable code is forced.
bool UseAesInstructions();
bool UseShaInstructions();
bool UseClmulInstructions();

namespace detail {
// Tests only: true makes every cipher keyed, every hash started and every
// CRC-32 update from then on take the portable code.
void ForcePortableCrypto(bool on);
bool PortableCryptoForced();
}  // namespace detail

}  // namespace qym::zip
