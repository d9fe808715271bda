/*
 * Gives the translator its Windows side: a language DLL opened for its resources alone, whose
 * string table is read by number, and a message box for errors.
 */
#include <windows.h>

#include "services/translator.h"

namespace qym {
namespace {

class TDllLanguageLibrary : public ILanguageLibrary {
 public:
  // Takes over `module`: the destructor frees it, so the handle must not be freed elsewhere.
  explicit TDllLanguageLibrary(HMODULE module) : module_(module) {}
  ~TDllLanguageLibrary() override { FreeLibrary(module_); }

  std::u16string ReadString(unsigned id) override {
    if (id > 0xFFFF) return {};
    // With a buffer size of 0 the system hands out the resource itself,
    // so texts of any length come whole.
    const wchar_t* text = nullptr;
    const int n = ::LoadStringW(module_, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text) return {};
    // The resource text has no closing zero to rely on, so its length `n` sets the end of the
    // copy.
    return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(n));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::unique_ptr<ILanguageLibrary> OpenLanguageLibrary(const std::u16string& fileName) {
  HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(fileName.c_str()), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return nullptr;
  return std::make_unique<TDllLanguageLibrary>(module);
}

void ShowTranslatorErrorBox(const std::u16string& text) {
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), L"Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace qym
