// The interface translator: every text the user sees comes, by number,
// from the language library beside the program. The library's string 0
// lists its languages as entries "name|base:langid;"; text n of a language
// is its string base + n. Texts may hold "#13" for a line break, the
// placeholder "%appname%" and, in captions, "{HINT}" and the number of the
// hint's text. Error boxes are fixed English.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"

namespace qym {

// A loaded language library: its string table.
class ILanguageLibrary {
 public:
  virtual ~ILanguageLibrary() = default;
  // String `id` whole; empty when the table has no such string. Raises
  // when the library cannot be read.
  virtual std::u16string ReadString(unsigned id) = 0;
};

// Opens the library at `fileName`; nullptr when it cannot be loaded.
using TLanguageLibraryLoader = std::function<std::unique_ptr<ILanguageLibrary>(const std::u16string& fileName)>;

// The platform's loader (LoadLibraryExW as a data file on Windows; off
// Windows nothing loads) and error box.
std::unique_ptr<ILanguageLibrary> OpenLanguageLibrary(const std::u16string& fileName);
void ShowTranslatorErrorBox(const std::u16string& text);

inline constexpr char16_t kSourceDllNotFound[] = u"Source Dll not Found!";
inline constexpr char16_t kErrorReadingDll[] = u"Error reading from language DLL.";
inline constexpr char16_t kErrorReadingLanguages[] = u"Error reading languages.";

// Texts are cut to this many characters.
inline constexpr size_t kMaxLanguageText = 1024;

class TFTLanguage {
 public:
  // Create: no library, then SetDllFileName.
  explicit TFTLanguage(const std::u16string& dllFileName = {}, TLanguageLibraryLoader loader = OpenLanguageLibrary,
                       std::function<void(const std::u16string&)> errorBox = ShowTranslatorErrorBox);
  // Destroy: UnloadDll.
  ~TFTLanguage();
  TFTLanguage(const TFTLanguage&) = delete;
  TFTLanguage& operator=(const TFTLanguage&) = delete;

  // UnloadDll, store the name and, when it is not empty, LoadDll.
  void SetDllFileName(const std::u16string& name);
  const std::u16string& DllFileName() const { return dllFileName_; }
  void UnloadDll();
  // Loads the library; "Source Dll not Found!" when that fails. Then its
  // language list from string 0.
  void LoadDll();
  bool Loaded() const { return library_ != nullptr; }

  void ParseLanguageList(std::u16string_view text);
  const std::u16string& LanguageListText() const { return listText_; }
  const std::vector<std::u16string>& LanguageNames() const { return names_; }
  const std::vector<int>& BaseIds() const { return baseIds_; }
  const std::vector<int>& LanguageIds() const { return languageIds_; }

  int GetLanguageCount() const { return static_cast<int>(names_.size()); }
  // Empty outside 0..count - 1.
  std::u16string GetLanguageName(int index) const;
  int LanguageIndex() const { return languageIndex_; }
  // Makes Index current when it names a language; otherwise nothing.
  void SetLanguageIndex(int index);
  // Index of the first language with that id; -1 when none.
  int IndexOfLanguageId(int langId) const;
  // The current language's id; 9 (English) when none is selected.
  int GetLanguageId() const;
  // The same as at least two upper-case hexadecimal digits.
  std::u16string GetLanguageIdHex() const;

  // Text Id of the current language, at most 1024 characters, line
  // breaks expanded and "%appname%" replaced; empty without a library or a
  // selected language, and for a number the library does not hold.
  std::u16string GetString(int id);
  // As GetString, cut before "{HINT}"; Default when that is empty or no
  // language is selected.
  std::u16string GetStringDef(int id, const std::u16string& defaultText);
  // The hint a caption text names: when text Id holds "{HINT}" and a
  // number, that number's text; empty when there is none or on a failure.
  std::u16string GetHintText(int id);

  // True when a library is loaded and a language is selected.
  bool CanTranslate() const { return library_ && languageIndex_ >= 0 && languageIndex_ < GetLanguageCount(); }

  // "#13" becomes a carriage return, or "13" right after a "#".
  static std::u16string ExpandLineBreaks(std::u16string_view text);
  // Every "%appname%" replaced by AppName().
  static std::u16string ReplaceAppName(std::u16string_view text);

  // Reports a text that cannot be read: logged every time, the error box
  // "Error reading from language DLL." once per run.
  void ReportReadError(const std::string& detail);

 private:
  // The library's string at the current base + id, cut to 1024
  // characters; raises when the library cannot be read.
  std::u16string RawText(int id);

  TLanguageLibraryLoader loader_;
  std::function<void(const std::u16string&)> errorBox_;
  std::u16string dllFileName_;
  std::unique_ptr<ILanguageLibrary> library_;
  std::u16string listText_;
  std::vector<std::u16string> names_;
  std::vector<int> baseIds_;
  std::vector<int> languageIds_;
  int languageIndex_ = -1;
  bool readErrorShown_ = false;
};

// The process-wide translator, made with an empty file name.
TFTLanguage& Translator();

// The text of a count, "%d" not yet filled: for 1 the singular form (text
// `one`), for any other count the plural form (text `other`), as `text`
// gives them in the interface language. A language that has the plural
// form but not the singular keeps its plural; English words stand in where
// `text` gives neither.
std::u16string CountText(int64_t count, const std::function<std::u16string(int)>& text, int other,
                         std::u16string_view otherEnglish, int one, std::u16string_view oneEnglish);

}  // namespace qym
