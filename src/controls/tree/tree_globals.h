// Process-wide set-up of the tree control, run by the first tree, and the
// small seam through which it reaches the platform (clipboard-format names,
// OLE, timer resolution, utility images and cursors). The Windows build
// brings its Win32 implementation as the default; elsewhere a portable
// stand-in hands out format ids from its own name table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "controls/tree/tree_blend.h"

namespace qym::tree {

class TCustomImageList;

class ITreePlatform {
 public:
  virtual ~ITreePlatform() = default;
  // The id the platform registers for a clipboard-format name (names that
  // differ only in case share one id); 0 on failure. (Named apart from the
  // Win32 calls, which <windows.h> turns into macros.)
  virtual uint32_t RegisterFormatName(std::string_view name) = 0;
  // The name of a registered clipboard format, empty if there is none.
  virtual std::string FormatName(uint32_t id) = 0;
  virtual bool OleInitialize() = 0;
  virtual void OleUninitialize() = 0;
  virtual void TimeBeginPeriod(unsigned ms) = 0;
  virtual void TimeEndPeriod(unsigned ms) = 0;
  virtual void GetPlatformVersion(bool& isNT, unsigned& major, unsigned& minor) = 0;
  // The utility and check image lists and the header-split cursor.
  virtual void LoadUtilityImages(bool highColor) {}
  virtual void FreeUtilityImages() {}
  virtual void LoadHeaderSplitCursor() {}
  // The check image list of a kind (ckLightCheck...; none for ckCustom)
  // and the utility images; nullptr while they are not loaded.
  virtual TCustomImageList* CheckImages(int checkImageKind) { return nullptr; }
  virtual TCustomImageList* UtilityImages() { return nullptr; }
  // The lists loaded with the system colours, loaded again after the system
  // colours changed.
  virtual void ReloadMappedImages() {}
  // A picture resource of the program by name, with the system colours
  // mapped in when asked; false when there is none.
  virtual bool LoadPicture(const std::string& name, bool mapSystemColors, TPixelImage& picture) { return false; }
  // A system colour (0x00BBGGRR) by its index.
  virtual uint32_t SystemColor(int index);
  // The list separator of the user's locale (CSV), and the screen's
  // resolution in pixels per inch.
  virtual char16_t ListSeparator() { return u','; }
  virtual int ScreenPixelsPerInch() { return 96; }
  // At the end of a dynamic library: switch the application's hints off and
  // on again so the application recreates its hint window.
  virtual void ResetApplicationHints() {}
};

// Installs the platform (not owned; it must outlive every tree). Passing
// nullptr goes back to the default: the Win32 platform in the Windows
// build, a portable stand-in elsewhere.
void SetTreePlatform(ITreePlatform* platform);
ITreePlatform& TreePlatform();
ITreePlatform& DefaultTreePlatform();

// Flags and format ids kept by the set-up.
struct TTreeGlobals {
  bool Initialized = false;
  bool ProcessorHasMMX = false;
  bool PlatformIsNT = false;
  bool PlatformIsWin2000 = false;
  bool PlatformIsWinXP = false;
  bool OleInitialized = false;  // OleUninitialize is due at the end
  uint16_t FormatTreeData = 0;
  uint16_t FormatTreeReference = 0;
  uint16_t FormatHtml = 0;
  uint16_t FormatRtf = 0;
  uint16_t FormatRtfNoObjects = 0;
  uint16_t FormatCsv = 0;
};
const TTreeGlobals& TreeGlobals();

// Run by the tree constructor when the set-up has not run yet.
void InitializeTreeGlobals();
// Run once at process end when the set-up ran (registered by the set-up).
void FinalizeTreeGlobals();

// Checks a format id returned by the platform: ids are kept in 16 bits.
uint16_t CheckedFormatId(uint32_t id);

}  // namespace qym::tree
