// The settings table: one row for every key of the settings file
// "config6.ini". A row says everything the program knows of its setting:
// the section and key it is stored under, how it is stored, its default,
// the range it must lie in, where its value lives in the running program,
// and the text number of the dialog control that shows it. Reading,
// writing, defaults and range checks (`settings_file.h`), the hand-over to
// the parts of the program (`settings_apply.h`) and the options dialog all
// work from the rows, so a new setting is one row here and one field in
// the settings structure of the part that uses it.
//
// The rows stand in the order the keys are read; the file's sections are
// written in the order they first appear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qym {

class TProgramSettings;

// The sections, each written once here.
inline constexpr char16_t kSectionPhraseFile[] = u"Phrase File";
inline constexpr char16_t kSectionAutoLearn[] = u"AutoLearn";
inline constexpr char16_t kSectionAutoLearnToolbar[] = u"AutoLearnToolbar";
inline constexpr char16_t kSectionAutoMonitor[] = u"AutoMon";
inline constexpr char16_t kSectionGeneral[] = u"General";
inline constexpr char16_t kSectionClipCache[] = u"ClipCache";
inline constexpr char16_t kSectionDialogs[] = u"Dialogs";
inline constexpr char16_t kSectionExpert[] = u"Expert";
inline constexpr char16_t kSectionPopup[] = u"Popup";
inline constexpr char16_t kSectionEdit[] = u"Edit";
inline constexpr char16_t kSectionMainWindow[] = u"Main Window";
inline constexpr char16_t kSectionUI[] = u"UI";
inline constexpr char16_t kSectionSearch[] = u"Search";
inline constexpr char16_t kSectionStatistics[] = u"Statistics";
inline constexpr char16_t kSectionOther[] = u"Other";
inline constexpr char16_t kSectionHidden[] = u"Hidden";
inline constexpr char16_t kSectionNetwork[] = u"Network";

// How a key is stored.
enum class TSettingKind : uint8_t {
  Bool,       // "1" / "0"; read as an integer, non-zero is true
  Int,        // decimal
  Text,       // as it stands
  CharSet,    // a boundary character set in its escaped form
  Scrambled,  // Base64 of the value scrambled with the program's fixed key
  DriveKeyed, // the same with the key of the program's drive
  Float,      // a number with a decimal point
  DateTime,   // a date-time as a number of days; default: now + the given days
  SoundFile,  // a file name relative to the program's folder
};

// Where a setting's value lives in the running program: a field of one
// part's settings structure (`Held` and `Read` in program_settings.h make
// one from the field). The part is given the value when the settings are
// handed out (`ApplySettings`), and a part that holds the value gives it
// back before the file is written (`CollectSettings`). A row without a
// place is read and written by the main window itself, or belongs to a
// part that is not built yet.
struct TSettingPlace {
  // The part's structure (`SettingPart<T>()`); none: no place.
  const void* part = nullptr;
  // The field from the row's value, and (none for a field the part only
  // reads) the row's value from the field.
  void (*apply)(const TProgramSettings& settings, size_t row, void* part) = nullptr;
  void (*collect)(const void* part, size_t row, TProgramSettings& settings) = nullptr;
};

// The largest value an integer setting holds (a signed 32-bit number).
inline constexpr int64_t kSettingIntMax = 2147483647;

struct TSettingKey {
  const char16_t* section;
  const char16_t* name;
  TSettingKind kind;
  // The default in the program's form; none: the value of a consumer that
  // is not part of this program yet (the key is then kept as read).
  const char16_t* defaultValue;
  // A range test after reading (and, for delays, before writing).
  bool checked = false;
  int64_t low = 0;
  int64_t high = 0;
  // Read only (never written), or written only (never read).
  bool readOnly = false;
  bool writeOnly = false;
  TSettingPlace place = {};
  // The text number of the dialog control that shows the setting; 0: none.
  int textId = 0;

  // What a row adds to its first four columns.
  constexpr TSettingKey Range(int64_t lowest, int64_t highest) const {
    TSettingKey key = *this;
    key.checked = true;
    key.low = lowest;
    key.high = highest;
    return key;
  }
  constexpr TSettingKey In(TSettingPlace where) const {
    TSettingKey key = *this;
    key.place = where;
    return key;
  }
  constexpr TSettingKey Shown(int text) const {
    TSettingKey key = *this;
    key.textId = text;
    return key;
  }
  constexpr TSettingKey NotWritten() const {
    TSettingKey key = *this;
    key.readOnly = true;
    return key;
  }
  constexpr TSettingKey NotRead() const {
    TSettingKey key = *this;
    key.writeOnly = true;
    return key;
  }
};

// A table of rows: the program's, or one a test makes from it.
using TSettingTable = std::span<const TSettingKey>;

// Every key of the program's settings file.
TSettingTable SettingKeys();

// The row whose dialog control has this text number; none when no row
// names it.
std::optional<size_t> FindShownSetting(TSettingTable table, int textId);

}  // namespace qym
