// The settings file: which copy is read and written, every key's default,
// range tests at their bounds, a bad key that costs only itself, scrambled
// values, old 8-bit and UTF-16 files, and saves that fail at every step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ini_document.h"
#include "app/settings_apply.h"
#include "app/settings_file.h"
#include "base/text_convert.h"
#include "services/message_dialogs.h"
#include "services/scramble.h"
#include "store/store_environment.h"
#include "support/faulty_file_operations.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::FaultyFileOperations;
using testing_support::TempFolder;

constexpr double kNow = 46000.5;

// A user and a common folder under one temporary folder; files in them are
// written as 8-bit text unless given as UTF-16.
class SettingsWorld {
 public:
  SettingsWorld() {
    std::filesystem::create_directories(dir.Native() / "common");
    std::filesystem::create_directories(dir.Native() / "user");
    env.commonDir = dir.Path() + u"common\\";
    env.userDir = dir.Path() + u"user\\";
    env.programDir = dir.Path() + u"program\\";
    env.driveKey = "3A5F0C21";
    env.now = kNow;
  }
  void WriteUser(const std::string& text) { dir.Write("user/config6.ini", text); }
  void WriteCommon(const std::string& text) { dir.Write("common/config6.ini", text); }
  std::string UserBytes() const { return dir.Read("user/config6.ini"); }
  std::string CommonBytes() const { return dir.Read("common/config6.ini"); }
  TIniDocument User() const { return TIniDocument::FromBytes(UserBytes(), 1252); }
  TIniDocument Common() const { return TIniDocument::FromBytes(CommonBytes(), 1252); }

  TSettingsReport Load(TProgramSettings& settings) { return TSettingsFile(env).Load(settings); }
  TSettingsReport LoadAndSave(TProgramSettings& settings) {
    TSettingsFile file(env);
    const TSettingsReport read = file.Load(settings);
    const TSettingsReport written = file.Save(settings);
    EXPECT_TRUE(written.errors.empty()) << Narrow(SettingsErrorText(written, true));
    return read;
  }

  TempFolder dir;
  TSettingsEnvironment env;
};

std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

// ---- where the settings are ----

struct LocationCase {
  const char* name;
  const char* common;  // the common copy's "Settings Management", or null: no common copy
  bool user;           // a user copy exists
  bool removable;      // the program runs from a removable drive: no common folder
  const char* read;    // "common", "user"
  bool shared;
  bool commonWritten;
};

class SettingsLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocation, ChoosesTheCopyToReadAndTheCopiesToWrite) {
  const LocationCase& c = GetParam();
  SettingsWorld w;
  if (c.common) w.WriteCommon(std::string("[Settings Management]\r\n") + c.common + "[Expert]\r\nGlobalPrefix=c\r\n");
  if (c.user) w.WriteUser("[Expert]\r\nGlobalPrefix=u\r\n");
  if (c.removable) w.env.commonDir.clear();
  TProgramSettings settings;
  TSettingsFile file(w.env);
  file.Load(settings);
  EXPECT_EQ(settings.Text(u"Expert", u"GlobalPrefix"), std::u16string(c.read == std::string("common") ? u"c" : c.user ? u"u" : u""));
  EXPECT_EQ(file.Location().shared, c.shared);
  const std::string commonBefore = w.CommonBytes();
  ASSERT_TRUE(file.Save(settings).errors.empty());
  EXPECT_NE(w.UserBytes(), "");
  EXPECT_EQ(w.CommonBytes() != commonBefore, c.commonWritten);
  // Both copies written carry the common copy's two values.
  const TIniDocument user = w.User();
  const bool forAll = c.common && std::string(c.common).rfind("ForAllUsers=1", 0) == 0 && !c.removable;
  EXPECT_EQ(user.Find(u"Settings Management", u"ForAllUsers"), std::u16string(forAll ? u"1" : u"0"));
  if (c.commonWritten) EXPECT_EQ(w.Common().Find(u"Settings Management", u"ForAllUsers"), u"1");
}

INSTANTIATE_TEST_SUITE_P(
    Copies, SettingsLocation,
    ::testing::Values(
        LocationCase{"NoCopyAtAll", nullptr, false, false, "user", false, false},
        LocationCase{"OnlyTheUsers", nullptr, true, false, "user", false, false},
        LocationCase{"SharedWinsOverTheUsers", "ForAllUsers=1\r\nCommonSettingsForAllUsers=1\r\n", true, false,
                     "common", true, true},
        LocationCase{"ForAllUsersAloneReadsTheUsersAndWritesBoth", "ForAllUsers=1\r\n", true, false, "user", false,
                     true},
        LocationCase{"CommonForAllAloneIsNotWritten", "CommonSettingsForAllUsers=1\r\n", true, false, "user", false,
                     false},
        LocationCase{"NeitherFlagIsReadWhileTheUserHasNone", "", false, false, "common", false, false},
        LocationCase{"NeitherFlagIsNotReadOnceTheUserHasOne", "", true, false, "user", false, false},
        LocationCase{"ARemovableDriveHasNoCommonCopy", "ForAllUsers=1\r\nCommonSettingsForAllUsers=1\r\n", true,
                     true, "user", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- defaults and the first save ----

TEST(SettingsFile, WithoutAnyCopyEveryKeyTakesItsDefaultAndTheFirstSaveWritesThemAll) {
  SettingsWorld w;
  TProgramSettings settings;
  const TSettingsReport read = w.LoadAndSave(settings);
  EXPECT_TRUE(read.errors.empty());
  EXPECT_EQ(settings.Int(u"General", u"ExecKey"), 9);
  EXPECT_EQ(settings.Int(u"General", u"NewPhraseShortcut"), 3139);
  EXPECT_EQ(settings.Int(u"Expert", u"TakeClbFrom"), 300);
  EXPECT_TRUE(settings.Bool(u"Expert", u"BlockEnter"));
  EXPECT_EQ(settings.Text(u"Expert", u"CharsAfter"), DefaultCharsAfter());
  EXPECT_DOUBLE_EQ(settings.Float(u"General", u"NextUpdate"), kNow + 5);
  EXPECT_DOUBLE_EQ(settings.Float(u"AutoLearn", u"CompareDate"), kNow);
  // Each window keeps its own size.
  EXPECT_EQ(settings.Int(u"AutoLearnToolbar", u"Width"), 623);
  EXPECT_EQ(settings.Int(u"AutoLearnToolbar", u"Height"), 485);
  EXPECT_EQ(settings.Int(u"AutoMon", u"Width"), 434);
  EXPECT_EQ(settings.Int(u"AutoMon", u"Height"), 657);
  const TIniDocument doc = w.User();
  for (const TSettingKey& key : SettingKeys()) {
    if (key.readOnly || !key.defaultValue) continue;
    EXPECT_TRUE(doc.Find(key.section, key.name)) << Narrow(key.section) << "/" << Narrow(key.name);
  }
  // The file is UTF-16 with its byte order mark.
  EXPECT_EQ(w.UserBytes().substr(0, 2), "\xFF\xFE");
}

// ---- range tests ----

struct RangeCase {
  const char* section;
  const char* key;
  const char* value;
  bool taken;
};

class SettingsRange : public ::testing::TestWithParam<RangeCase> {};

// A key out of its range is reported once and skipped: it keeps its value,
// and every key after it is still read.
TEST_P(SettingsRange, AKeyOutOfRangeCostsOnlyItself) {
  const RangeCase& c = GetParam();
  SettingsWorld w;
  w.WriteUser(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value +
              "\r\n[Edit]\r\nLastFormat=7\r\n[UI]\r\nPlainFontName=Later\r\n");
  TProgramSettings settings;
  const std::u16string before = settings.Text(Widen(c.section), Widen(c.key));
  const TSettingsReport read = w.LoadAndSave(settings);
  const std::u16string now = settings.Text(Widen(c.section), Widen(c.key));
  if (c.taken) {
    EXPECT_TRUE(read.errors.empty()) << Narrow(SettingsErrorText(read, false));
    EXPECT_EQ(now, Widen(c.value));
  } else {
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_NE(read.errors[0].find(Widen(c.key)), std::u16string::npos);
    EXPECT_EQ(now, before);
    // The next save writes the value held: the bad one is gone.
    if (!c.section || std::string(c.section) != "Hidden")
      EXPECT_EQ(w.User().Find(Widen(c.section), Widen(c.key)), before);
  }
  EXPECT_EQ(settings.Int(u"Edit", u"LastFormat"), 7);
  EXPECT_EQ(settings.Text(u"UI", u"PlainFontName"), u"Later");
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SettingsRange,
    ::testing::Values(RangeCase{"General", "ExecKey", "0", true}, RangeCase{"General", "ExecKey", "65535", true},
                      RangeCase{"General", "ExecKey", "70000", false}, RangeCase{"General", "ExecKey", "-1", false},
                      RangeCase{"General", "NewPhraseShortcut", "65536", false},
                      RangeCase{"General", "EnDisAppShortcut", "65535", true},
                      RangeCase{"General", "CheckUpdates", "3", true},
                      RangeCase{"General", "CheckUpdates", "4", false},
                      RangeCase{"Phrase File", "PhraseFileType", "2", true},
                      RangeCase{"Phrase File", "PhraseFileType", "3", false},
                      RangeCase{"Dialogs", "CaretPositionMode", "-1", true},
                      RangeCase{"Dialogs", "CaretPositionMode", "-2", false},
                      RangeCase{"Dialogs", "CaretPositionMode", "3", true},
                      RangeCase{"Dialogs", "CaretPositionMode", "4", false},
                      RangeCase{"Expert", "KeyDelay", "0", true}, RangeCase{"Expert", "KeyDelay", "-1", false},
                      RangeCase{"Expert", "PopupPasteDelay", "-5", false},
                      RangeCase{"Expert", "KeyByKeyPasteMethod", "2", true},
                      RangeCase{"Expert", "KeyByKeyPasteMethod", "3", false},
                      RangeCase{"Expert", "MailMode", "255", true}, RangeCase{"Expert", "MailMode", "256", false},
                      RangeCase{"Search", "SearchVisible", "-1", false},
                      RangeCase{"Search", "SearchVisible", "2", true},
                      RangeCase{"Statistics", "UserSpeed", "-32768", true},
                      RangeCase{"Statistics", "UserSpeed", "32767", true},
                      RangeCase{"Statistics", "UserSpeed", "40000", false},
                      RangeCase{"Hidden", "CCFolderHK", "65536", false},
                      RangeCase{"General", "LastUsedShortcut", "65536", false},
                      RangeCase{"General", "OpenSetShortcut", "-1", false},
                      RangeCase{"General", "CheckUpdates", "0", true},
                      RangeCase{"Phrase File", "PhraseFileType", "-1", false},
                      RangeCase{"Expert", "GenPasteDelay", "-1", false},
                      RangeCase{"Expert", "ClbDelay", "-1", false},
                      RangeCase{"Expert", "RichClbDelay", "2147483647", true},
                      RangeCase{"Expert", "KeyByKeyPasteMethod", "-1", false},
                      RangeCase{"Expert", "MailMode", "-1", false},
                      RangeCase{"Search", "SearchVisible", "3", false},
                      RangeCase{"Statistics", "UserSpeed", "-32769", false},
                      RangeCase{"Hidden", "ALFolderHK", "-1", false},
                      RangeCase{"Hidden", "LFFolderHK", "65535", true},
                      RangeCase{"Network", "ConnectTimeout", "-1", false},
                      RangeCase{"Network", "ReadTimeout", "0", true},
                      RangeCase{"Network", "WaitTimeout", "-1", false},
                      RangeCase{"Network", "RetryRegister", "-1", false},
                      RangeCase{"Network", "RetryConnect", "-1", false},
                      RangeCase{"Network", "RetryPass", "-1", false},
                      RangeCase{"Network", "RetryPassCancel", "-1", false},
                      RangeCase{"Network", "SuspendTimeout", "-1", false},
                      RangeCase{"Network", "UdpTimeout", "-1", false}),
    [](const auto& info) {
      std::string name = std::string(info.param.key) + "_" + info.param.value;
      for (char& ch : name)
        if (ch == '-') ch = 'm';
      return name;
    });

TEST(SettingsFile, SeveralBadKeysInTheMiddleAreAllReportedInOneTextAndTheRestIsRead) {
  SettingsWorld w;
  w.WriteUser(
      "[General]\r\nExecKey=70000\r\nIgnoreCaps=1\r\nCheckUpdates=4\r\n[Expert]\r\nTakeClbFrom=1\r\n"
      "KeyDelay=abc\r\n");
  TProgramSettings settings;
  const TSettingsReport read = w.Load(settings);
  ASSERT_EQ(read.errors.size(), 2u);
  const std::u16string text = SettingsErrorText(read, false);
  EXPECT_EQ(text.rfind(u"Could not load Settings:\r", 0), 0u);
  EXPECT_TRUE(settings.Bool(u"General", u"IgnoreCaps"));
  EXPECT_EQ(settings.Int(u"Expert", u"TakeClbFrom"), 1);
  // A number that cannot be read is no error: the key takes its default.
  EXPECT_EQ(settings.Int(u"Expert", u"KeyDelay"), 0);
}

// ---- values ----

TEST(SettingsFile, ScrambledValuesRoundTripAndABadTrailerIsReportedAndSkipped) {
  SettingsWorld w;
  {
    TProgramSettings settings;
    settings.SetText(u"General", u"ProxyPassword", u"p\u00e4ss w\u00f6rd");
    settings.SetText(u"Phrase File", u"NP", u"");
    TSettingsFile(w.env).Save(settings);
  }
  const auto stored = w.User().Find(u"General", u"ProxyPassword");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find(u"w"), std::u16string::npos);  // not in plain text
  TProgramSettings back;
  EXPECT_TRUE(w.Load(back).errors.empty());
  EXPECT_EQ(back.Text(u"General", u"ProxyPassword"), u"p\u00e4ss w\u00f6rd");
  EXPECT_EQ(back.Text(u"Phrase File", u"NP"), u"");

  // "QUJD" is "ABC": its last byte would count 67 digits, more than
  // there are; an empty value is no error.
  w.WriteUser("[Phrase File]\r\nNP=\r\n[General]\r\nProxyUsername=QUJD\r\nProxyPort=8080\r\n");
  TProgramSettings bad;
  const TSettingsReport read = w.Load(bad);
  ASSERT_EQ(read.errors.size(), 1u);
  EXPECT_NE(read.errors[0].find(u"ProxyUsername"), std::u16string::npos);
  EXPECT_EQ(bad.Text(u"General", u"ProxyUsername"), u"");
  EXPECT_EQ(bad.Int(u"General", u"ProxyPort"), 8080);
}

TEST(SettingsFile, AnIgnoreListFromAnotherDriveIsKeptAsItCameAndWrittenBackUntouched) {
  SettingsWorld w;
  {
    TProgramSettings settings;
    settings.SetText(u"AutoLearn", u"IgnoreList", u"alpha|beta");
    TSettingsFile(w.env).Save(settings);
  }
  const std::u16string stored = *w.User().Find(u"AutoLearn", u"IgnoreList");
  TProgramSettings same;
  w.Load(same);
  EXPECT_EQ(same.Text(u"AutoLearn", u"IgnoreList"), u"alpha|beta");

  w.env.driveKey = "99990000";  // the program now runs from another drive
  TProgramSettings other;
  const TSettingsReport read = w.LoadAndSave(other);
  EXPECT_TRUE(read.errors.empty());
  EXPECT_EQ(other.Text(u"AutoLearn", u"IgnoreList"), u"");
  ASSERT_TRUE(other.KeptIgnoreList());
  EXPECT_EQ(*w.User().Find(u"AutoLearn", u"IgnoreList"), stored);
  // Once the engine's list is set anew, the new one is written.
  TAutoLearnSettings learn = AutoLearnSettingsOf(other);
  learn.IgnoreList = u"gamma";
  CollectAutoLearnSettings(learn, kNow, other);
  TSettingsFile(w.env).Save(other);
  TProgramSettings again;
  w.Load(again);
  EXPECT_EQ(again.Text(u"AutoLearn", u"IgnoreList"), u"gamma");
}

// The drive's serial number is slow to ask for, and only the ignore list
// needs it: a read or a save asks for it only when that list has a value to
// decode or to write, and then once, for every copy of the environment.
struct DriveKeyCase {
  const char* name;
  const char* file;        // the user copy before the read ("": none)
  const char16_t* set;     // the ignore list set after the read, or null
  bool save;
  int asks;
  const char16_t* read;    // the ignore list as read
};

class SettingsFileDriveKey : public testing::TestWithParam<DriveKeyCase> {};

TEST_P(SettingsFileDriveKey, TheDrivesSerialIsAskedOnlyWhenTheIgnoreListNeedsIt) {
  const DriveKeyCase& c = GetParam();
  SettingsWorld w;
  std::string file = c.file;
  if (file == "stored") {
    // An ignore list written with this drive's key.
    TProgramSettings settings;
    settings.SetText(u"AutoLearn", u"IgnoreList", u"alpha|beta");
    TSettingsFile(w.env).Save(settings);
  } else if (!file.empty()) {
    w.WriteUser(file);
  }
  int asks = 0;
  w.env.driveKey = TDriveKey([&asks] {
    ++asks;
    return std::string("3A5F0C21");
  });
  TSettingsFile settingsFile(w.env);
  TProgramSettings settings;
  const TSettingsReport read = settingsFile.Load(settings);
  EXPECT_TRUE(read.errors.empty()) << Narrow(SettingsErrorText(read, true));
  EXPECT_EQ(settings.Text(u"AutoLearn", u"IgnoreList"), c.read);
  if (c.set) settings.SetText(u"AutoLearn", u"IgnoreList", c.set);
  if (c.save) {
    const TSettingsReport written = settingsFile.Save(settings);
    EXPECT_TRUE(written.errors.empty()) << Narrow(SettingsErrorText(written, true));
    // A copy of the environment asks no more.
    TSettingsFile(w.env).Save(settings);
  }
  EXPECT_EQ(asks, c.asks) << "the drive's serial asked for";
  if (c.save) {
    TProgramSettings again;
    TSettingsFile(w.env).Load(again);
    EXPECT_EQ(again.Text(u"AutoLearn", u"IgnoreList"), c.set ? c.set : c.read);
    EXPECT_EQ(asks, c.asks) << "asked again for the read after the save";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileDriveKey,
    testing::Values(DriveKeyCase{"NoFile", "", nullptr, false, 0, u""},
                    DriveKeyCase{"NoIgnoreList", "[UI]\r\nPlainFontName=Arial\r\n", nullptr, false, 0, u""},
                    DriveKeyCase{"AnEmptyIgnoreList", "[AutoLearn]\r\nIgnoreList=\r\n", nullptr, false, 0, u""},
                    DriveKeyCase{"AStoredIgnoreList", "stored", nullptr, false, 1, u"alpha|beta"},
                    DriveKeyCase{"SavedWithoutAList", "[UI]\r\nPlainFontName=Arial\r\n", nullptr, true, 0, u""},
                    DriveKeyCase{"SavedWithANewList", "", u"gamma", true, 1, u""},
                    DriveKeyCase{"ReadAndSavedWithAList", "stored", nullptr, true, 1, u"alpha|beta"}),
    [](const testing::TestParamInfo<DriveKeyCase>& info) { return info.param.name; });

TEST(SettingsFile, OldEightBitAndUtf16FilesReadToTheSameValues) {
  const std::u16string text =
      u"[UI]\r\nPlainFontName=\u00c4rial Bl\u00e4ck\r\n[Expert]\r\nCharsBefore=#9#13([\r\nGlobalPrefix=\u00a7\r\n"
      u"[Main Window]\r\nMainSplitter=42,5\r\n";
  SettingsWorld w;
  w.env.codePage = 1252;
  w.WriteUser(std::string(
      "[UI]\r\nPlainFontName=\xC4rial Bl\xE4""ck\r\n[Expert]\r\nCharsBefore=#9#13([\r\nGlobalPrefix=\xA7\r\n"
      "[Main Window]\r\nMainSplitter=42,5\r\n"));
  TProgramSettings eight;
  w.Load(eight);
  w.WriteUser(Utf16File(text));
  TProgramSettings wide;
  w.Load(wide);
  for (auto [section, key] : {std::pair{u"UI", u"PlainFontName"}, std::pair{u"Expert", u"CharsBefore"},
                              std::pair{u"Expert", u"GlobalPrefix"}, std::pair{u"Main Window", u"MainSplitter"}})
    EXPECT_EQ(eight.Text(section, key), wide.Text(section, key)) << Narrow(key);
  EXPECT_EQ(wide.Text(u"UI", u"PlainFontName"), u"\u00c4rial Bl\u00e4ck");
  EXPECT_EQ(wide.Text(u"Expert", u"CharsBefore"), u"\t\r([");
  EXPECT_DOUBLE_EQ(wide.Float(u"Main Window", u"MainSplitter"), 42.5);
  // A character outside the code page survives the file written back.
  wide.SetText(u"UI", u"PlainFontName", u"\u65b0\u7d30\u660e\u9ad4");
  TSettingsFile(w.env).Save(wide);
  TProgramSettings back;
  w.Load(back);
  EXPECT_EQ(back.Text(u"UI", u"PlainFontName"), u"\u65b0\u7d30\u660e\u9ad4");
}

// Every form a Windows editor saves a text in reads to the same values,
// and the file written back holds them unchanged.
std::string Utf16Bytes(const std::u16string& text, bool bigEndian, bool mark) {
  std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char16_t c : text) {
    const char lo = char(c & 0xFF), hi = char(c >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

TEST(SettingsFile, EveryEncodingAnEditorSavesReadsToTheSameValues) {
  const std::u16string text =
      u"[Phrase File]\r\nPhrasesLocation=C:\\Users\\Zo\u00eb\\phrases.qyb\r\n[UI]\r\nPlainFontName=\u00c4rial Bl\u00e4ck "
      u"\u65b0\u7d30\r\n[Expert]\r\nGlobalPrefix=\u00a7\r\nKeyDelay=7\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool eightBit;  // without the two characters outside the code page
  };
  const std::string eightBit =
      "[Phrase File]\r\nPhrasesLocation=C:\\Users\\Zo\xEB\\phrases.qyb\r\n[UI]\r\nPlainFontName=\xC4rial Bl\xE4""ck "
      "\r\n[Expert]\r\nGlobalPrefix=\xA7\r\nKeyDelay=7\r\n";
  const Case cases[] = {
      {"UTF-16 little-endian with its mark", Utf16Bytes(text, false, true), false},
      {"UTF-16 little-endian without a mark", Utf16Bytes(text, false, false), false},
      {"UTF-16 big-endian with its mark", Utf16Bytes(text, true, true), false},
      {"UTF-16 big-endian without a mark", Utf16Bytes(text, true, false), false},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + WideStringToUTF8(text), false},
      {"UTF-8 without a mark", WideStringToUTF8(text), false},
      {"the 8-bit code page", eightBit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsWorld w;
    w.env.codePage = 1252;
    w.WriteUser(c.bytes);
    TProgramSettings settings;
    const TSettingsReport read = w.LoadAndSave(settings);
    EXPECT_TRUE(read.errors.empty()) << Narrow(SettingsErrorText(read, false));
    const std::u16string font = c.eightBit ? u"\u00c4rial Bl\u00e4ck" : u"\u00c4rial Bl\u00e4ck \u65b0\u7d30";
    EXPECT_EQ(settings.Text(u"Phrase File", u"PhrasesLocation"), u"C:\\Users\\Zo\u00eb\\phrases.qyb");
    EXPECT_EQ(settings.Text(u"UI", u"PlainFontName"), font);
    EXPECT_EQ(settings.Text(u"Expert", u"GlobalPrefix"), u"\u00a7");
    EXPECT_EQ(settings.Int(u"Expert", u"KeyDelay"), 7);
    // Written back whole: the next start reads the same.
    TProgramSettings back;
    EXPECT_TRUE(w.Load(back).errors.empty());
    EXPECT_EQ(back.Text(u"Phrase File", u"PhrasesLocation"), u"C:\\Users\\Zo\u00eb\\phrases.qyb");
    EXPECT_EQ(back.Text(u"UI", u"PlainFontName"), font);
    EXPECT_FALSE(std::filesystem::exists(w.dir / "user/config6.ini.bad"));
  }
}

// A file that cannot be read whole is never written over: it is kept as
// "config6.ini.bad" (then ".bad.2"...), the user is told, what could be
// read is used, and the save starts a new file.
TEST(SettingsFile, AFileThatCannotBeReadWholeIsKeptAsideAndNeverWrittenOver) {
  const std::u16string text = u"[Expert]\r\nKeyDelay=7\r\nGlobalPrefix=x\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool valuesRead;  // the values could be read all the same
  };
  const Case cases[] = {
      {"UTF-16 with a byte left over", Utf16Bytes(text, false, true) + "A", true},
      {"UTF-8 with its mark and a byte that is no UTF-8", "\xEF\xBB\xBF" + Narrow(text) + "GlobalSuffix=\xFF\r\n", true},
      {"8-bit text with zero bytes", Narrow(text) + std::string("\0\x01\x02\0zz", 6), true},
      {"larger than any settings file", Narrow(text) + std::string(kMaxSettingsFileBytes, ';'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsWorld w;
    w.WriteUser(c.bytes);
    w.dir.Write("user/config6.ini.bad", "an older one");
    TProgramSettings settings;
    TSettingsFile file(w.env);
    const TSettingsReport read = file.Load(settings);
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_NE(read.errors[0].find(u"config6.ini.bad.2"), std::u16string::npos) << Narrow(read.errors[0]);
    EXPECT_EQ(w.dir.Read("user/config6.ini.bad.2"), c.bytes);
    EXPECT_EQ(w.dir.Read("user/config6.ini.bad"), "an older one");
    EXPECT_EQ(settings.Int(u"Expert", u"KeyDelay"), c.valuesRead ? 7 : 0);
    EXPECT_TRUE(file.Save(settings).errors.empty());
    EXPECT_EQ(TIniDocument::FromBytes(w.UserBytes(), 1252).Find(u"Expert", u"KeyDelay"),
              c.valuesRead ? u"7" : u"0");
    EXPECT_EQ(w.dir.Read("user/config6.ini.bad.2"), c.bytes);
  }
}

TEST(SettingsFile, AFileThatCannotBeReadWholeNorMovedAsideIsNotWritten) {
  SettingsWorld w;
  const std::string bytes = "[Expert]\r\nKeyDelay=7\r\n" + std::string("\0\0\0x", 4);
  w.WriteUser(bytes);
  FaultyFileOperations noRename;
  noRename.failAt = 0;  // the move aside
  w.env.fileOperations = &noRename;
  TProgramSettings settings;
  TSettingsFile file(w.env);
  const TSettingsReport read = file.Load(settings);
  ASSERT_EQ(read.errors.size(), 1u);
  EXPECT_NE(read.errors[0].find(u"not written"), std::u16string::npos) << Narrow(read.errors[0]);
  EXPECT_EQ(noRename.steps, std::vector<std::string>{"rename"});
  settings.SetInt(u"Expert", u"KeyDelay", 9);
  file.Save(settings);
  EXPECT_EQ(w.UserBytes(), bytes);
}

// A value with blanks at its ends (the default set of characters after an
// autotext ends in a blank), or in double quotes itself, reads back as it
// was written; a hand-written value in quotes loses them, as Windows reads it.
TEST(SettingsFile, ValuesWithBlanksAtTheirEndsOrInQuotesReadBackAsTheyWere) {
  SettingsWorld w;
  TProgramSettings settings;
  const std::u16string after = settings.Text(u"Expert", u"CharsAfter");
  ASSERT_EQ(after.back(), u' ');
  settings.SetText(u"Expert", u"CharsBefore", u" ");
  settings.SetText(u"Expert", u"GlobalPrefix", u"\"quoted\"");
  settings.SetText(u"UI", u"PlainFontName", u"  two blanks  ");
  ASSERT_TRUE(TSettingsFile(w.env).Save(settings).errors.empty());
  TProgramSettings back;
  EXPECT_TRUE(w.Load(back).errors.empty());
  EXPECT_EQ(back.Text(u"Expert", u"CharsAfter"), after);
  EXPECT_EQ(back.Text(u"Expert", u"CharsBefore"), u" ");
  EXPECT_EQ(back.Text(u"Expert", u"GlobalPrefix"), u"\"quoted\"");
  EXPECT_EQ(back.Text(u"UI", u"PlainFontName"), u"  two blanks  ");
  w.WriteUser("[UI]\r\nPlainFontName=\"Arial\"\r\n");
  TProgramSettings hand;
  w.Load(hand);
  EXPECT_EQ(hand.Text(u"UI", u"PlainFontName"), u"Arial");
}

TEST(SettingsFile, KeysOfPartsNotBuiltYetAndUnknownKeysSurviveARoundTrip) {
  SettingsWorld w;
  w.WriteUser(
      "; written by hand\r\n[Popup]\r\nPopupDelay=250\r\nPopupBackgroundColor=-16777211\r\n[Main Window]\r\n"
      "Left=40\r\nWidth=900\r\n[Future]\r\nSomething=kept\r\n[Expert]\r\nNotYetKnown=7\r\n");
  TProgramSettings settings;
  w.LoadAndSave(settings);
  const TIniDocument doc = w.User();
  EXPECT_EQ(doc.Find(u"Popup", u"PopupDelay"), u"250");
  EXPECT_EQ(doc.Find(u"Popup", u"PopupBackgroundColor"), u"-16777211");
  EXPECT_EQ(doc.Find(u"Main Window", u"Left"), u"40");
  EXPECT_EQ(doc.Find(u"Main Window", u"Width"), u"900");
  EXPECT_EQ(doc.Find(u"Future", u"Something"), u"kept");
  EXPECT_EQ(doc.Find(u"Expert", u"NotYetKnown"), u"7");
  // Keys without a value until one is stored that the file did not have
  // are not made up.
  EXPECT_FALSE(doc.Find(u"Main Window", u"Top"));
  EXPECT_NE(doc.Text().find(u"; written by hand"), std::u16string::npos);
}

// Names are found without regard to case (non-ASCII letters too), the
// first of two equal keys is the one read and written, and a key the
// section lacks is added at its end.
TEST(IniDocument, NamesAreFoundWithoutRegardToCaseAndTheFirstOfTwoEqualKeysCounts) {
  TIniDocument doc = TIniDocument::FromBytes(
      "[Gr\xFC\xDF""e]\r\nSch\xF6n=1\r\nsch\xF6n=2\r\nKEY=a\r\n[Other]\r\nkey=b\r\n", 1252);
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::optional<std::u16string> value;
  } cases[] = {
      {u"GR\u00DCSSE", u"x", std::nullopt}, {u"gr\u00FC\u00DFe", u"SCH\u00D6N", u"1"}, {u"Gr\u00DC\u00DFe", u"key", u"a"},
      {u"OTHER", u"Key", u"b"},        {u"Missing", u"key", std::nullopt},              {u"Other", u"ke", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(doc.Find(c.section, c.key), c.value) << WideStringToUTF8(c.section) << "/" << WideStringToUTF8(c.key);
  doc.Write(u"GR\u00DC\u00DFE", u"sch\u00F6n", u"3");
  doc.Write(u"Other", u"New", u"c");
  EXPECT_EQ(doc.Text(), u"[Gr\u00FC\u00DFe]\r\nSch\u00F6n=3\r\nsch\u00F6n=2\r\nKEY=a\r\n\r\n[Other]\r\nkey=b\r\nNew=c\r\n\r\n");
}

TEST(SettingsFile, ANegativeDelayHeldIsWrittenAsZeroAndSoundFilesLieBesideTheProgram) {
  SettingsWorld w;
  TProgramSettings settings;
  settings.SetInt(u"Expert", u"GenPasteDelay", -20);
  settings.SetText(u"General", u"BeepFile", w.env.programDir + u"sounds\\ding.wav");
  ASSERT_TRUE(TSettingsFile(w.env).Save(settings).errors.empty());
  EXPECT_EQ(w.User().Find(u"Expert", u"GenPasteDelay"), u"0");
  EXPECT_EQ(w.User().Find(u"General", u"BeepFile"), u"sounds\\ding.wav");
  TProgramSettings back;
  w.Load(back);
  EXPECT_EQ(back.Text(u"General", u"BeepFile"), w.env.programDir + u"sounds\\ding.wav");
}

// A save that fails at any step leaves the old or the new file whole, and
// says so with the save text.
TEST(SettingsFile, ASaveFailingAtEachStepLeavesTheOldOrTheNewFileWhole) {
  SettingsWorld w;
  TProgramSettings settings;
  settings.SetText(u"Expert", u"GlobalPrefix", u"old");
  TSettingsFile(w.env).Save(settings);
  const std::string oldBytes = w.UserBytes();
  settings.SetText(u"Expert", u"GlobalPrefix", u"new");
  FaultyFileOperations probe;
  w.env.fileOperations = &probe;
  TSettingsFile(w.env).Save(settings);
  const std::string newBytes = w.UserBytes();
  ASSERT_NE(oldBytes, newBytes);
  const size_t steps = probe.steps.size();
  ASSERT_GE(steps, 3u);
  for (size_t step = 0; step < steps; ++step) {
    SCOPED_TRACE(probe.steps[step]);
    w.WriteUser(oldBytes);
    FaultyFileOperations faulty;
    faulty.failAt = int(step);
    w.env.fileOperations = &faulty;
    const TSettingsReport report = TSettingsFile(w.env).Save(settings);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(SettingsErrorText(report, true).rfind(u"Could not save Settings:\r", 0), 0u);
    const std::string now = w.UserBytes();
    EXPECT_TRUE(now == oldBytes || now == newBytes);
  }
  // The next save that works puts the new content in place.
  w.env.fileOperations = nullptr;
  EXPECT_TRUE(TSettingsFile(w.env).Save(settings).errors.empty());
  EXPECT_EQ(w.UserBytes(), newBytes);
}

// ---- language and proxy ----

TEST(SettingsFile, LanguageZeroFollowsTheLocaleAndANumberBeyondTheLibraryKeepsTheLanguage) {
  struct Case {
    int64_t stored;
    bool automatic;
    int index;
    int64_t written;
  };
  // The locale's language is index 1, the current one index 2, of 3.
  for (const Case& c : {Case{0, true, 1, 0}, Case{2, false, 1, 2}, Case{3, false, 2, 3}, Case{9, false, 2, 3},
                        Case{-4, false, 2, 3}}) {
    const TLanguageChoice choice = ChooseLanguage(c.stored, 1, 2, 3);
    EXPECT_EQ(choice.automatic, c.automatic) << c.stored;
    EXPECT_EQ(choice.index, c.index) << c.stored;
    EXPECT_EQ(StoredLanguage(choice), c.written) << c.stored;
  }
}

// "ProxyPort" -1 means the system's proxy: it is read as -1 and written
// back as -1, so that it goes on following the system.
TEST(SettingsFile, ProxyPortMinusOneStaysTheSystemsProxy) {
  SettingsWorld w;
  w.WriteUser("[General]\r\nProxyServer=\r\nProxyPort=-1\r\n");
  TProgramSettings settings;
  EXPECT_TRUE(w.LoadAndSave(settings).errors.empty());
  EXPECT_EQ(settings.Int(u"General", u"ProxyPort"), -1);
  EXPECT_EQ(w.User().Find(u"General", u"ProxyPort"), u"-1");
}

TEST(SettingsFile, TheSystemsProxyTextGivesHostAndPort) {
  EXPECT_EQ(ParseSystemProxy(u"proxy.example:3128"), std::make_pair(std::u16string(u"proxy.example"), 3128));
  EXPECT_EQ(ParseSystemProxy(u"ftp=f:21;http=web:8080;https=s:443"), std::make_pair(std::u16string(u"web"), 8080));
  EXPECT_EQ(ParseSystemProxy(u"justahost"), std::make_pair(std::u16string(u"justahost"), -1));
}

// ---- what the parts of the program take ----

TEST(SettingsFile, ThePartsOfTheProgramTakeTheirValues) {
  SettingsWorld w;
  w.WriteUser(
      "[Expert]\r\nTakeClbFrom=1\r\nGlobalPrefix=;\r\nClipboardBackup=1\r\nGenPasteDelay=20\r\nCharsBefore=#9\r\n"
      "BlockEnter=0\r\n[General]\r\nDoStats=0\r\nDoAutoLearnFolder=1\r\n[Dialogs]\r\nShowDeleteDlg=0\r\n"
      "NoWarnings=1\r\n[Hidden]\r\nCCFolderHK=1234\r\n[AutoLearn]\r\nCompareDate=45990.25\r\n");
  TProgramSettings settings;
  w.Load(settings);
  ResetStoreSettings();
  ApplyStoreValues(settings);
  EXPECT_EQ(StoreValues().TakeClbFrom, 1);
  EXPECT_EQ(StoreValues().CharsBefore.str(), u"\t");
  EXPECT_FALSE(StoreValues().DoStats);
  EXPECT_EQ(StoreValues().NewListHotkeys[0], 1234);
  TOutputSettings output;
  ApplyOutputSettings(settings, output);
  EXPECT_TRUE(output.ClipboardBackup);
  EXPECT_EQ(output.GenPasteDelay, 20);
  TTypingSettings typing;
  TMatcherSettings matcher;
  ApplyTypingSettings(settings, typing, matcher);
  EXPECT_FALSE(typing.BlockEnter);
  EXPECT_EQ(matcher.GlobalPrefix(), u";");
  EXPECT_TRUE(ListSettingsOf(settings).autoLearn);
  // Auto-learn ages its words from the stored date; written back, the date
  // is the time of the save.
  EXPECT_DOUBLE_EQ(AutoLearnSettingsOf(settings).CompareDate, 45990.25);
  EXPECT_TRUE(AgeingDue(AutoLearnSettingsOf(settings).CompareDate, kNow));
  CollectAutoLearnSettings(AutoLearnSettingsOf(settings), kNow, settings);
  EXPECT_DOUBLE_EQ(settings.Float(u"AutoLearn", u"CompareDate"), kNow);
  // The optional dialogs' flags, both kept as the file has them.
  TDialogFlagSettings flags(settings);
  ReadDialogFlags(flags);
  EXPECT_FALSE(DialogFlags()[1]);
  EXPECT_TRUE(NoWarnings());
  DialogFlags()[1] = true;
  NoWarnings() = false;
  ResetStoreSettings();
}

// The main phrase file's place and network: a server file from "Phrase
// File" unless the command line named a file; the network, the discovery's
// ports and address, the client's times and the remembered password; and
// back from the main file (the kind only while networking is on).
TEST(SettingsFile, TheMainFileTakesItsPlaceAndNetworkAndGivesThemBack) {
  SettingsWorld w;
  w.WriteUser(
      "[General]\r\nLocalOnly=0\r\nListenUDPPort=2000\r\nServerUDPPort=2001\r\n[Phrase File]\r\n"
      "PhraseFileType=1\r\nServerLocation=srv:1030\r\nDoUDPPoll=0\r\nLastConnectedServer=srv:1030\r\n"
      "CanConfig=0\r\n[Network]\r\nReadTimeout=4000\r\nRetryConnect=250\r\nBroadcastAddress=127.255.255.255\r\n");
  TProgramSettings settings;
  w.Load(settings);
  settings.SetText(u"Phrase File", u"NP", u"geheim");
  ResetStoreSettings();
  ApplyStoreValues(settings);
  EXPECT_EQ(StoreValues().ReadTimeout, 4000);
  EXPECT_EQ(StoreValues().RetryConnect, 250);
  EXPECT_EQ(StoreValues().WaitTimeout, 1500);
  EXPECT_EQ(StoreValues().BroadcastAddress, u"127.255.255.255");
  EXPECT_EQ(ServerPassword(), u"geheim");

  const TMainFileLocation server = MainFileLocationOf(settings, u"C:\\p.qyb", false);
  EXPECT_EQ(server.kind, lkServer);
  EXPECT_EQ(server.server, u"srv:1030");
  EXPECT_EQ(server.fileName, u"C:\\p.qyb");
  EXPECT_FALSE(server.locationChanged);
  const TMainFileLocation opened = MainFileLocationOf(settings, u"C:\\p.qyb", true);
  EXPECT_EQ(opened.kind, lkLocal);
  EXPECT_TRUE(opened.locationChanged);

  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  ApplyMainFileNetwork(settings, main);
  EXPECT_TRUE(main.NetworkEnabled());
  EXPECT_EQ(main.ListenUDPPort(), 2000);
  EXPECT_EQ(main.ServerUDPPort(), 2001);
  EXPECT_FALSE(main.AutoFind());
  EXPECT_EQ(main.LastConnected(), u"srv:1030");
  EXPECT_FALSE(main.CanConfig());

  main.SetLocationKind(lkServer);
  TProgramSettings back;
  w.Load(back);
  CollectMainFileSettings(main, back);
  EXPECT_EQ(back.Int(u"Phrase File", u"PhraseFileType"), 1);
  EXPECT_EQ(back.Text(u"Phrase File", u"NP"), u"geheim");
  main.SetNetworkEnabled(false);
  CollectMainFileSettings(main, back);
  EXPECT_EQ(back.Int(u"Phrase File", u"PhraseFileType"), 0);
  ServerPassword().clear();
  ResetStoreSettings();
}

}  // namespace
}  // namespace qym

namespace qym {
namespace {

// The editor's keys: defaults without a file (no bounds stored), the
// window's bounds and the search boxes written back and read again; a
// maximized window's bounds are not read.
TEST(SettingsFile, TheEditorsWindowAndQuickSearchSettingsRoundTrip) {
  SettingsWorld w;
  TProgramSettings settings;
  w.LoadAndSave(settings);
  TEditorSettings editor;
  ApplyEditorSettings(settings, editor);
  EXPECT_TRUE(editor.SimpleMode);
  EXPECT_TRUE(editor.CancelOnEscape && editor.MinOnClose);
  EXPECT_DOUBLE_EQ(editor.MainSplitter, 30.0);
  EXPECT_FALSE(editor.Left || editor.Top || editor.Width || editor.Height) << "no bounds before the window was shown";
  EXPECT_EQ(editor.SearchWhere, u"1000");
  EXPECT_EQ(editor.SearchVisible, 2);
  EXPECT_EQ(editor.MinCharSearch, 1);
  EXPECT_EQ(editor.SearchThreshold, 100);
  EXPECT_EQ(editor.MaxDescLength, 96);
  EXPECT_FALSE(editor.MSAutoCorrectDisabled);
  EXPECT_FALSE(editor.DoImportWizard);

  editor.SimpleMode = false;
  // An import switched Word's replacement off; the wizard is wanted.
  editor.MSAutoCorrectDisabled = true;
  editor.DoImportWizard = true;
  editor.Left = 120;
  editor.Top = 80;
  editor.Width = 1000;
  editor.Height = 700;
  editor.MainSplitter = 42.5;
  editor.SearchWhere = u"0110";
  editor.SearchAll = true;
  editor.SearchVisible = 1;
  CollectEditorSettings(editor, settings);
  ASSERT_TRUE(TSettingsFile(w.env).Save(settings).errors.empty());
  TProgramSettings read;
  w.Load(read);
  TEditorSettings again;
  ApplyEditorSettings(read, again);
  EXPECT_FALSE(again.SimpleMode);
  EXPECT_EQ(again.Left, 120);
  EXPECT_EQ(again.Top, 80);
  EXPECT_EQ(again.Width, 1000);
  EXPECT_EQ(again.Height, 700);
  EXPECT_NEAR(again.MainSplitter, 42.5, 1e-9);
  EXPECT_EQ(again.SearchWhere, u"0110");
  EXPECT_TRUE(again.SearchAll);
  EXPECT_EQ(again.SearchVisible, 1);
  EXPECT_TRUE(again.MSAutoCorrectDisabled);
  EXPECT_TRUE(again.DoImportWizard);

  read.SetBool(u"Main Window", u"Maximized", true);
  TEditorSettings maximized;
  ApplyEditorSettings(read, maximized);
  EXPECT_TRUE(maximized.Maximized);
  EXPECT_FALSE(maximized.Left || maximized.Width) << "a maximized window's bounds are not read";
  EXPECT_NEAR(maximized.MainSplitter, 42.5, 1e-9);
}

}  // namespace
}  // namespace qym
