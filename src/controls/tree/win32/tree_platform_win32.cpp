// The tree's process-wide set-up on Windows: clipboard formats registered
// with the system, OLE, the timer resolution, the check and utility image
// lists built from the program's picture resources and from the system's
// frame-control drawing, and the header-split cursor.
#include <windows.h>
#include <ole2.h>

#include <array>
#include <memory>
#include <mutex>

#include "base/text_convert.h"
#include "base/win32/timer_period.h"
#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/win32/tree_images_win32.h"

namespace qym::tree {
namespace {

using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);

class Win32TreePlatform final : public ITreePlatform {
 public:
  uint32_t RegisterFormatName(std::string_view name) override {
    const std::u16string wide = UTF8ToWideString(name);
    return RegisterClipboardFormatW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  }

  std::string FormatName(uint32_t id) override {
    wchar_t buffer[2049] = {};
    const int n = GetClipboardFormatNameW(id, buffer, 2049);
    if (n <= 0) return {};
    return WideStringToUTF8(std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n)));
  }

  bool OleInitialize() override { return SUCCEEDED(::OleInitialize(nullptr)); }
  void OleUninitialize() override { ::OleUninitialize(); }
  void TimeBeginPeriod(unsigned ms) override { SetTimerResolution(ms, true); }
  void TimeEndPeriod(unsigned ms) override { SetTimerResolution(ms, false); }

  void GetPlatformVersion(bool& isNT, unsigned& major, unsigned& minor) override {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    static const auto getVersion =
        reinterpret_cast<TRtlGetVersion>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
    if (getVersion) getVersion(&info);
    isNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT || !getVersion;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
  }

  // The lists are made when a tree first asks for one: building them all
  // (each picture added alone, the system's check boxes drawn one by one)
  // was a large part of a program's start, and most trees never show a
  // check box, a sort glyph or a header button.
  void LoadUtilityImages(bool highColor) override {
    flags_ = (highColor ? ILC_COLOR32 : ILC_COLOR16) | ILC_MASK;
    available_ = true;
  }

  void FreeUtilityImages() override {
    for (auto& list : checks_) list.reset();
    utilities_.reset();
    available_ = false;
  }

  void ReloadMappedImages() override {
    for (int kind : {ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat})
      if (auto& list = checks_[static_cast<size_t>(kind)]) LoadImagesFromResource(*list, CheckImageResourceName(kind), true);
    if (utilities_) LoadImagesFromResource(*utilities_, UtilityImagesResourceName, true);
  }

  void LoadHeaderSplitCursor() override { headerSplit_ = LoadCursorW(TreeModule(), L"DT_HEADERSPLIT"); }

  TCustomImageList* CheckImages(int kind) override {
    if (kind < 0 || kind >= static_cast<int>(checks_.size())) return nullptr;
    // The system's lists are drawn from others, asked for here again.
    std::lock_guard<std::recursive_mutex> hold(making_);
    std::unique_ptr<TImageList>& list = checks_[static_cast<size_t>(kind)];
    if (!list && available_) {
      if (kind == ckSystem || kind == ckSystemFlat) {
        list = BuildSystemCheckImages(flags_, kind == ckSystemFlat);
      } else {
        list = std::make_unique<TImageList>(16, 16, flags_);
        LoadImagesFromResource(*list, CheckImageResourceName(kind), kind != ckXP);
      }
    }
    return list.get();
  }
  TCustomImageList* UtilityImages() override {
    std::lock_guard<std::recursive_mutex> hold(making_);
    if (!utilities_ && available_) {
      utilities_ = std::make_unique<TImageList>(16, 16, flags_);
      LoadImagesFromResource(*utilities_, UtilityImagesResourceName, true);
    }
    return utilities_.get();
  }

  bool LoadPicture(const std::string& name, bool mapSystemColors, TPixelImage& picture) override {
    const std::u16string wide = UTF8ToWideString(name);
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(TreeModule(), reinterpret_cast<const wchar_t*>(wide.c_str()),
                                                     IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) return false;
    picture = ReadPixelBitmap(bitmap);
    DeleteObject(bitmap);
    if (picture.Empty()) return false;
    if (mapSystemColors) MapSystemColors(picture);
    return true;
  }

  uint32_t SystemColor(int index) override { return GetSysColor(index); }

  HCURSOR HeaderSplitCursor() const { return headerSplit_; }

 private:
  UINT flags_ = ILC_COLOR32 | ILC_MASK;
  // Set up by the tree's globals and not yet freed: lists may be made.
  bool available_ = false;
  std::recursive_mutex making_;
  std::array<std::unique_ptr<TImageList>, ckSystemFlat + 1> checks_;
  std::unique_ptr<TImageList> utilities_;
  HCURSOR headerSplit_ = nullptr;
};

}  // namespace

ITreePlatform& DefaultTreePlatform() {
  static Win32TreePlatform platform;
  return platform;
}

}  // namespace qym::tree
