/*
 * Holds the process-wide state of the tree control: the installed platform and the flags and
 * format ids found at set-up. InitializeTreeGlobals fills the flags and ids through the platform
 * and registers FinalizeTreeGlobals to run at process exit. The Initialized flag makes repeated
 * calls to either one harmless. The colour functions also go through the platform, but do not
 * depend on the set-up having run.
 */
#include "controls/tree/tree_globals.h"

#include <cstdlib>

#include "controls/tree/clipboard_format_registry.h"
#include "controls/tree/tree_geometry.h"
#include "controls/tree/tree_types.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qym::tree {

namespace {

ITreePlatform* g_platform = nullptr;
TTreeGlobals g_globals;

bool DetectMMX() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns zero when the processor does not offer this leaf, so the registers are not
  // read in that case.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return eax >= 0x50 && (edx & (1u << 23)) != 0;
#else
  return false;
#endif
}

}  // namespace

uint32_t ITreePlatform::SystemColor(int index) {
  // The classic system colours, for systems that have none of their own.
  static constexpr uint32_t kColors[31] = {
      0xC8D0D4, 0x984E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
      0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4,
      0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xD77800,
      0xF0F0F0};
  // An index outside 0..30 gives black instead of reading past the table.
  return index >= 0 && index < 31 ? kColors[index] : 0;
}

// For clHighlightText, 0xFF00000E, the top bit is set and the low byte is 14, which the default
// table maps to 0xFFFFFF. clNone and clDefault have the top bit clear and pass through unchanged,
// so ImageListColor can still recognise them afterwards.
TColor ColorToRGB(TColor color) {
  return IsSystemColor(color) ? TreePlatform().SystemColor(static_cast<int>(color & 0xFF)) : color;
}

uint32_t ImageListColor(TColor color) {
  const TColor c = ColorToRGB(color);
  if (c == clNone) return CLR_NONE_VALUE;
  if (c == clDefault) return CLR_DEFAULT_VALUE;
  return c;
}

void SetTreePlatform(ITreePlatform* platform) { g_platform = platform; }

// The fallback is chosen on each call, so a change made by SetTreePlatform takes effect at the
// next call.
ITreePlatform& TreePlatform() { return g_platform ? *g_platform : DefaultTreePlatform(); }

const TTreeGlobals& TreeGlobals() { return g_globals; }

// Throws instead of cutting the id down: 0x10000 would otherwise become 0, the value that reports
// a failed registration. An id of 0 itself passes through.
uint16_t CheckedFormatId(uint32_t id) {
  if (id > 0xFFFF) throw ERangeError("Clipboard format id out of range.");
  return static_cast<uint16_t>(id);
}

void InitializeTreeGlobals() {
  if (g_globals.Initialized) return;
  ITreePlatform& platform = TreePlatform();
  g_globals.Initialized = true;
  g_globals.ProcessorHasMMX = DetectMMX();
  bool isNT = false;
  unsigned major = 0, minor = 0;
  platform.GetPlatformVersion(isNT, major, minor);
  g_globals.PlatformIsNT = isNT;
  g_globals.PlatformIsWin2000 = major == 5 && minor == 0;
  g_globals.PlatformIsWinXP = major == 5 && minor == 1;
  g_globals.OleInitialized = platform.OleInitialize();
  g_globals.FormatTreeReference = CheckedFormatId(platform.RegisterFormatName("Data Tree Reference"));
  platform.LoadUtilityImages(isNT);
  // Must be matched by TimeEndPeriod with the same value, which FinalizeTreeGlobals does.
  platform.TimeBeginPeriod(1);
  platform.LoadHeaderSplitCursor();

  g_globals.FormatTreeData = RegisterNamedTreeFormat("Data Tree Data", kBaseDataTreeClass, 50);
  g_globals.FormatHtml = RegisterNamedTreeFormat("HTML Format", kCustomDataStringTreeClass, 80);
  g_globals.FormatRtfNoObjects =
      RegisterNamedTreeFormat("Rich Text Format Without Objects", kCustomDataStringTreeClass, 84);
  g_globals.FormatRtf = RegisterNamedTreeFormat("Rich Text Format", kCustomDataStringTreeClass, 85);
  g_globals.FormatCsv = RegisterNamedTreeFormat("CSV", kCustomDataStringTreeClass, 90);
  // Standard formats have fixed ids, so nothing is stored in g_globals for them.
  RegisterStandardTreeFormat(1, kCustomDataStringTreeClass, 100);  // plain text
  RegisterStandardTreeFormat(13, kCustomDataStringTreeClass, 95);  // UTF-16 text

  std::atexit(FinalizeTreeGlobals);
}

void FinalizeTreeGlobals() {
  if (!g_globals.Initialized) return;
  // The platform is looked up again here, so the one that did the set-up must still be installed
  // and alive at exit, or the releases go to a different one.
  ITreePlatform& platform = TreePlatform();
  platform.TimeEndPeriod(1);
  platform.FreeUtilityImages();
  // OleUninitialize may only balance a successful OleInitialize, hence the remembered result.
  if (g_globals.OleInitialized) platform.OleUninitialize();
  g_globals.OleInitialized = false;
  platform.ResetApplicationHints();
  g_globals.Initialized = false;
}

}  // namespace qym::tree
