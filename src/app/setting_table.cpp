// The program's settings, one row each, in the order they are read.
#include "app/setting_table.h"

#include "app/autotext_matcher.h"
#include "app/feedback_sounds.h"
#include "app/learn_controller.h"
#include "app/main_file_start.h"
#include "app/output_settings.h"
#include "app/phrase_hotkeys.h"
#include "app/program_settings.h"
#include "app/typing_monitor.h"
#include "controls/popup/popup_style.h"
#include "editor/editor_settings.h"
#include "store/store_environment.h"

namespace qym {
namespace {

using K = TSettingKind;

// A row's first four columns: section, key, kind and default (none: the
// value of a part not built yet, kept as the file had it).
constexpr TSettingKey Key(const char16_t* section, const char16_t* name, TSettingKind kind,
                          const char16_t* defaultValue) {
  // The braces fill the first four members of `TSettingKey` in their declared order, so reordering
  // those members would put the values in the wrong columns. The remaining members take their own
  // initializers: no range test, both read and written, no place, text number 0. `Range`, `In`,
  // `Shown`, `NotWritten` and `NotRead` then each return a changed copy, so the calls can be
  // chained in either order. `Key(kSectionPhraseFile, u"PhraseFileType", K::Int, u"0").Range(0,
  // 2)` thus ends with `checked` true, `low` 0, `high` 2 and `textId` still 0.
  return {section, name, kind, defaultValue};
}

using Learn = TAutoLearnSettings;
using Output = TOutputSettings;
using Typing = TTypingSettings;
using Matcher = TMatcherSettings;
using Sounds = TSoundSettings;
using Lists = TListSettings;
using Editor = TEditorSettings;
using Store = TStoreSettingValues;
using Hotkeys = TProgramHotkeyValues;
using Style = popup::TPopupStyle;

// A row is told apart by section and key together: "Left" stands under three sections. Every
// default given with a `Range` lies inside it, and a new row should keep to that. Defaults are
// text in the form of the row's kind, so "5" for the date-time "NextUpdate" means five days from
// now, not a date. `nullptr` differs from an empty text: it gives no default at all, as for the
// main window's bounds. `ReadElement` lets several rows fill one array field, as the three folder
// hotkeys fill elements 0, 1 and 2 of `NewListHotkeys`, so those indexes must stay distinct.
constexpr TSettingKey kProgramKeys[] = {
    // ---- Phrase File
    Key(kSectionPhraseFile, u"PhraseFileType", K::Int, u"0").Range(0, 2),
    Key(kSectionPhraseFile, u"PhrasesLocation", K::Text, u""),
    Key(kSectionPhraseFile, u"ServerLocation", K::Text, u""),
    Key(kSectionPhraseFile, u"URLLocation", K::Text, u""),
    Key(kSectionPhraseFile, u"DoUDPPoll", K::Bool, u"1"),
    Key(kSectionPhraseFile, u"LocalChange", K::Bool, u"0").NotWritten(),
    Key(kSectionPhraseFile, u"LastConnectedServer", K::Text, u""),
    Key(kSectionPhraseFile, u"CanConfig", K::Bool, u"1"),
    Key(kSectionPhraseFile, u"LocationChanged", K::Bool, u"0"),
    Key(kSectionPhraseFile, u"NP", K::Scrambled, u""),
    // ---- AutoLearn
    Key(kSectionAutoLearn, u"Active", K::Bool, u"1").In(Held<&Learn::Active>()).Shown(375),
    Key(kSectionAutoLearn, u"InsideWords", K::Bool, u"1").In(Held<&Learn::InsideWords>()),
    Key(kSectionAutoLearn, u"Precision", K::Int, u"1").In(Held<&Learn::Precision>()).Shown(615),
    Key(kSectionAutoLearn, u"WordsVsSentences", K::Int, u"4").In(Held<&Learn::WordsVsSentences>()).Shown(620),
    Key(kSectionAutoLearn, u"UsageVsLength", K::Int, u"3").In(Held<&Learn::UsageVsLength>()).Shown(624),
    Key(kSectionAutoLearn, u"MaxSuggestCount", K::Int, u"5").In(Held<&Learn::MaxSuggestCount>()).Shown(605),
    Key(kSectionAutoLearn, u"MaxLife", K::Int, u"14").In(Held<&Learn::MaxLife>()).Shown(611),
    Key(kSectionAutoLearn, u"MaxSize", K::Int, u"100000").In(Held<&Learn::MaxSize>()),
    Key(kSectionAutoLearn, u"DoNumbers", K::Bool, u"1").In(Held<&Learn::DoNumbers>()),
    Key(kSectionAutoLearn, u"IgnoreList", K::DriveKeyed, u"").In(Held<&Learn::IgnoreList>()),
    Key(kSectionAutoLearn, u"CompareDate", K::DateTime, u"0").In(Held<&Learn::CompareDate>()),
    // The system's menu colour.
    Key(kSectionAutoLearn, u"PopupColor", K::Int, u"-16777212").In(Held<&Learn::PopupColor>()),
    Key(kSectionAutoLearn, u"AutoPrecision", K::Bool, u"1").In(Held<&Learn::AutoPrecision>()).Shown(603),
    Key(kSectionAutoLearn, u"SuggestionLength", K::Int, u"15").In(Held<&Learn::SuggestionLength>()).Shown(612),
    Key(kSectionAutoLearn, u"SingleContext", K::Bool, u"1").In(Held<&Learn::SingleContext>()).Shown(608),
    Key(kSectionAutoLearn, u"PopupDescLength", K::Int, u"128").In(Held<&Learn::PopupDescLength>()).Shown(476),
    Key(kSectionAutoLearn, u"MinBlockLength", K::Int, u"3").NotWritten(),
    Key(kSectionAutoLearn, u"AllowedApps", K::Text, u"").In(Held<&Learn::AllowedApps>()).Shown(613),
    Key(kSectionAutoLearn, u"DeclinedApps", K::Text, u"").In(Held<&Learn::DeclinedApps>()).Shown(614),
    // ---- the auto-learn tool bar's and monitor's windows
    Key(kSectionAutoLearnToolbar, u"Left", K::Int, u"0"),
    Key(kSectionAutoLearnToolbar, u"Top", K::Int, u"0"),
    Key(kSectionAutoLearnToolbar, u"Width", K::Int, u"623"),
    Key(kSectionAutoLearnToolbar, u"Height", K::Int, u"485"),
    Key(kSectionAutoMonitor, u"Left", K::Int, u"0"),
    Key(kSectionAutoMonitor, u"Top", K::Int, u"0"),
    Key(kSectionAutoMonitor, u"Width", K::Int, u"434"),
    Key(kSectionAutoMonitor, u"Height", K::Int, u"657"),
    // ---- General
    Key(kSectionGeneral, u"SimpleMode", K::Bool, u"1").In(Held<&Editor::SimpleMode>()).Shown(371),
    Key(kSectionGeneral, u"DoShowAutotext", K::Bool, u"0").Shown(478),
    Key(kSectionGeneral, u"DoShowHotkeys", K::Bool, u"1").Shown(485),
    Key(kSectionGeneral, u"DoClipCache", K::Bool, u"1").In(Held<&Lists::clipboard>()).Shown(373),
    Key(kSectionGeneral, u"DoLastUsed", K::Bool, u"1").In(Held<&Lists::lastUsed>()).Shown(374),
    Key(kSectionGeneral, u"DoAutoLearnFolder", K::Bool, u"0").In(Held<&Lists::autoLearn>()),
    Key(kSectionGeneral, u"DoAutoCorrectFolder", K::Bool, u"0").In(Held<&Lists::autocorrect>()),
    Key(kSectionGeneral, u"DoStats", K::Bool, u"1").In(Held<&Store::DoStats>()).Shown(372),
    Key(kSectionGeneral, u"LocalOnly", K::Bool, u"0").In(Read<&Editor::LocalOnly>()).Shown(386),
    Key(kSectionGeneral, u"BeepAutotext", K::Bool, u"0").In(Held<&Sounds::BeepAutotext>()).Shown(376),
    Key(kSectionGeneral, u"BeepFile", K::SoundFile, u"").In(Held<&Sounds::BeepFile>()).Shown(377),
    Key(kSectionGeneral, u"BeepSkipFile", K::SoundFile, u"").In(Held<&Sounds::BeepSkipFile>()),
    Key(kSectionGeneral, u"BeepNextSkipFile", K::SoundFile, u"").In(Held<&Sounds::BeepNextSkipFile>()),
    Key(kSectionGeneral, u"BeepCorrectFile", K::SoundFile, u"").In(Held<&Sounds::BeepCorrectFile>()),
    Key(kSectionGeneral, u"BeepFoundFile", K::SoundFile, u"").In(Held<&Sounds::BeepFoundFile>()),
    Key(kSectionGeneral, u"BeepPopupFile", K::SoundFile, u"").In(Held<&Sounds::BeepPopupFile>()),
    Key(kSectionGeneral, u"BeepALPopupFile", K::SoundFile, u"").In(Held<&Sounds::BeepALPopupFile>()),
    Key(kSectionGeneral, u"IgnoreCaps", K::Bool, u"0").Shown(379),
    Key(kSectionGeneral, u"ExecKey", K::Int, u"9").Range(0, 65535).Shown(428),
    Key(kSectionGeneral, u"NewPhraseShortcut", K::Int, u"3139").Range(0, 65535)
        .In(Held<&Hotkeys::NewPhraseShortcut>()).Shown(395),
    Key(kSectionGeneral, u"LastUsedShortcut", K::Int, u"0").Range(0, 65535)
        .In(Held<&Hotkeys::LastUsedShortcut>()).Shown(390),
    Key(kSectionGeneral, u"OpenSetShortcut", K::Int, u"0").Range(0, 65535)
        .In(Held<&Hotkeys::OpenSetShortcut>()).Shown(396),
    Key(kSectionGeneral, u"EnDisAppShortcut", K::Int, u"0").Range(0, 65535)
        .In(Held<&Hotkeys::EnDisAppShortcut>()).Shown(427),
    Key(kSectionGeneral, u"CheckUpdates", K::Int, u"1").Range(0, 3).Shown(401),
    Key(kSectionGeneral, u"NextUpdate", K::DateTime, u"5"),
    Key(kSectionGeneral, u"ListenUDPPort", K::Int, u"1036").Shown(387),
    Key(kSectionGeneral, u"ServerUDPPort", K::Int, u"1037").Shown(388),
    Key(kSectionGeneral, u"DoProxy", K::Bool, u"0").Shown(480),
    Key(kSectionGeneral, u"ProxyServer", K::Text, u"").Shown(481),
    Key(kSectionGeneral, u"ProxyPort", K::Int, u"-1").Shown(482),
    Key(kSectionGeneral, u"ProxyUsername", K::Scrambled, u"").Shown(483),
    Key(kSectionGeneral, u"ProxyPassword", K::Scrambled, u"").Shown(484),
    // ---- ClipCache
    Key(kSectionClipCache, u"PlainOnly", K::Bool, u"0").In(Held<&Editor::PlainOnly>()),
    Key(kSectionClipCache, u"TrimSpaces", K::Bool, u"0").In(Held<&Editor::TrimSpaces>()),
    // ---- Dialogs: the optional dialogs' flags in their order, then the rest
    Key(kSectionDialogs, u"ShowInsertDlg", K::Bool, u"1").Shown(412),
    Key(kSectionDialogs, u"ShowDeleteDlg", K::Bool, u"1").Shown(413),
    Key(kSectionDialogs, u"ShowDatalossDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowMacroErrorDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowExpertDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowHotkeyCheckDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowCharsNullDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowExtendedConfirmation", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowFunDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowAppPhrase", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowDetailsDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowBadAutotextDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowUpdateDialog", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowOptsChangeDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowUSBDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowNoneDelimDlg", K::Bool, u"1"),
    Key(kSectionDialogs, u"ShowSearchInserts", K::Bool, u"1"),
    Key(kSectionDialogs, u"NoWarnings", K::Bool, u"0").Shown(411),
    Key(kSectionDialogs, u"MinOnClose", K::Bool, u"1").In(Read<&Editor::MinOnClose>()).Shown(415),
    Key(kSectionDialogs, u"CancelOnEscape", K::Bool, u"1").In(Read<&Editor::CancelOnEscape>()).Shown(416),
    Key(kSectionDialogs, u"Language", K::Int, u"0").Shown(425),
    Key(kSectionDialogs, u"FindDlgWidth", K::Int, u"483").In(Held<&Editor::FindDlgWidth>()),
    Key(kSectionDialogs, u"FindDlgHeight", K::Int, u"277").In(Held<&Editor::FindDlgHeight>()),
    // Where the user saved the input window (none: beside the caret); the
    // main window hands it to the macros' state and takes it back.
    Key(kSectionDialogs, u"InputDlgLeft", K::Int, u"-2147483648"),
    Key(kSectionDialogs, u"InputDlgTop", K::Int, u"-2147483648"),
    Key(kSectionDialogs, u"DoImportWizard", K::Bool, u"0").In(Held<&Editor::DoImportWizard>()),
    Key(kSectionDialogs, u"InputOnTop", K::Bool, u"1"),
    // Read only: "-midpos" and its kin may change the monitor's value for
    // this run, which is not stored.
    Key(kSectionDialogs, u"CaretPositionMode", K::Int, u"0").Range(-1, 3)
        .In(Read<&Typing::CaretPositionMode>()).Shown(486),
    // ---- Expert
    Key(kSectionExpert, u"CharsBefore", K::CharSet, u"").In(Held<&Store::CharsBefore>()).Shown(431),
    Key(kSectionExpert, u"CharsAfter", K::CharSet, kDefaultCharsAfter).In(Held<&Store::CharsAfter>()).Shown(432),
    Key(kSectionExpert, u"SentenceDelimiters", K::CharSet, u".;!?\t\r\n")
        .In(HeldBy<&Typing::SentenceDelimiters, &Typing::SetSentenceDelimiters>()),
    Key(kSectionExpert, u"RndDelay", K::Bool, u"0").In(Held<&Output::RndDelay>()).Shown(442),
    Key(kSectionExpert, u"KeyDelay", K::Int, u"0").Range(0, kSettingIntMax).In(Held<&Output::KeyDelay>()).Shown(441),
    Key(kSectionExpert, u"GlobalPrefix", K::Text, u"")
        .In(HeldBy<&Matcher::GlobalPrefix, &Matcher::SetGlobalPrefix>()).Shown(433),
    Key(kSectionExpert, u"MinRefineLength", K::Int, u"3").In(Held<&Matcher::MinRefineLength>()).Shown(434),
    Key(kSectionExpert, u"MaxCharsAfterPopup", K::Int, u"3").In(Held<&Typing::MaxCharsAfterPopup>()).Shown(471),
    Key(kSectionExpert, u"MaxCharsAfterPopupAL", K::Int, u"3").In(Held<&Typing::MaxCharsAfterPopupAL>()).Shown(472),
    Key(kSectionExpert, u"HotkeyCheck", K::Bool, u"1").In(Read<&Editor::RestrictHotkeys>()).Shown(456),
    Key(kSectionExpert, u"MaxDescLength", K::Int, u"96").In(Read<&Editor::MaxDescLength>()).Shown(473),
    Key(kSectionExpert, u"ClipboardBackup", K::Bool, u"0").In(Held<&Output::ClipboardBackup>()).Shown(452),
    Key(kSectionExpert, u"SaveMeta", K::Bool, u"0").Shown(457),
    Key(kSectionExpert, u"TakeClbFrom", K::Int, u"300").In(Held<&Store::TakeClbFrom>()).Shown(475),
    Key(kSectionExpert, u"PopupPasteDelay", K::Int, u"100").Range(0, kSettingIntMax)
        .In(Held<&Output::PopupPasteDelay>()).Shown(443),
    Key(kSectionExpert, u"GenPasteDelay", K::Int, u"5").Range(0, kSettingIntMax).In(Held<&Output::GenPasteDelay>()).Shown(444),
    Key(kSectionExpert, u"ClbDelay", K::Int, u"50").Range(0, kSettingIntMax).In(Held<&Output::ClbDelay>()).Shown(445),
    Key(kSectionExpert, u"RichClbDelay", K::Int, u"400").Range(0, kSettingIntMax).In(Held<&Output::RichClbDelay>()).Shown(446),
    Key(kSectionExpert, u"KeyByKeyPasteMethod", K::Int, u"1").Range(0, 2)
        .In(Held<&Output::KeyByKeyPasteMethod>()).Shown(2350),
    Key(kSectionExpert, u"BlockEnter", K::Bool, u"1").In(Held<&Typing::BlockEnter>()).Shown(436),
    Key(kSectionExpert, u"WatchClipboard", K::Bool, u"0").In(Held<&Typing::WatchClipboard>()).Shown(437),
    Key(kSectionExpert, u"UTFMail", K::Bool, u"0").Shown(459),
    Key(kSectionExpert, u"MailMode", K::Int, u"1").Range(0, 255).In(Read<&Editor::MailMode>()).Shown(491),
    Key(kSectionExpert, u"maxUnwantedChars", K::Int, u"10").In(Held<&Typing::maxUnwantedChars>()),
    Key(kSectionExpert, u"DoACC", K::Bool, u"0").Shown(458),
    // ---- Popup: the phrase menus' look (the tray menu's, which the menu at
    // the caret, the folders' menus and the floating tool bars follow;
    // colours as the system's signed numbers, the menu colours by default)
    Key(kSectionPopup, u"PopupBackgroundColor", K::Int, u"-16777212").In(Read<&Style::Background>()),
    Key(kSectionPopup, u"PopupHighlightColor", K::Int, u"-16777187").In(Read<&Style::Highlight>()),
    Key(kSectionPopup, u"PopupTextColor", K::Int, u"-16777209").In(ReadElement<&Style::Text, 0>()),
    Key(kSectionPopup, u"PopupTextColorSelected", K::Int, u"-16777202").In(ReadElement<&Style::SelectedText, 0>()),
    Key(kSectionPopup, u"PopupAutoTextColor", K::Int, u"-16777209").In(ReadElement<&Style::Text, 1>()),
    Key(kSectionPopup, u"PopupAutoTextColorSelected", K::Int, u"-16777202")
        .In(ReadElement<&Style::SelectedText, 1>()),
    Key(kSectionPopup, u"PopupHotkeyTextColor", K::Int, u"-16777209").In(ReadElement<&Style::Text, 2>()),
    Key(kSectionPopup, u"PopupHotkeyTextColorSelected", K::Int, u"-16777202")
        .In(ReadElement<&Style::SelectedText, 2>()),
    Key(kSectionPopup, u"PopupDelay", K::Int, u"200").In(Read<&Style::SubPopupDelay>()),
    Key(kSectionPopup, u"HintDelay", K::Int, u"1500").In(Read<&Style::HintDelay>()),
    Key(kSectionPopup, u"PopupHints", K::Bool, u"0").In(Read<&Style::ShowItemHints>()).Shown(477),
    Key(kSectionPopup, u"MaxCaptionLength", K::Int, u"64").In(Read<&Style::MaxCaptionLength>()).Shown(474),
    // The info line of the phrase menu at the caret (yellow, grey text).
    Key(kSectionPopup, u"InfoBackgroundColor", K::Int, u"65535").In(Read<&Style::InfoBackground>()),
    Key(kSectionPopup, u"InfoTextColor", K::Int, u"8421504").In(Read<&Style::InfoTextColor>()),
    // ---- Edit
    Key(kSectionEdit, u"DoWrap", K::Bool, u"1").In(Held<&Editor::DoWrap>()),
    Key(kSectionEdit, u"LastFormat", K::Int, u"2").In(Held<&Editor::LastFormat>()),
    Key(kSectionEdit, u"ShowDetails", K::Bool, u"0").NotRead(),
    // ---- Main Window: the editor's window (its bounds absent until stored)
    Key(kSectionMainWindow, u"MainSplitter", K::Float, u"30").In(Held<&Editor::MainSplitter>()),
    Key(kSectionMainWindow, u"Maximized", K::Bool, u"0").In(Held<&Editor::Maximized>()),
    Key(kSectionMainWindow, u"Left", K::Int, nullptr).In(Held<&Editor::Left>()),
    Key(kSectionMainWindow, u"Top", K::Int, nullptr).In(Held<&Editor::Top>()),
    Key(kSectionMainWindow, u"Width", K::Int, nullptr).In(Held<&Editor::Width>()),
    Key(kSectionMainWindow, u"Height", K::Int, nullptr).In(Held<&Editor::Height>()),
    // ---- UI
    Key(kSectionUI, u"PlainFontSize", K::Int, u"8"),
    Key(kSectionUI, u"PlainFontName", K::Text, u"Tahoma"),
    Key(kSectionUI, u"PlainFontColor", K::Int, u"0"),
    Key(kSectionUI, u"PlainFontStyle", K::Text, u""),
    // ---- Search: the editor's quick search
    Key(kSectionSearch, u"MinCharSearch", K::Int, u"1").In(Read<&Editor::MinCharSearch>()),
    Key(kSectionSearch, u"SearchThresold", K::Int, u"100").In(Read<&Editor::SearchThreshold>()),
    Key(kSectionSearch, u"SearchWhere", K::Text, u"1000").In(Held<&Editor::SearchWhere>()),
    Key(kSectionSearch, u"SearchCase", K::Bool, u"0").In(Held<&Editor::SearchCase>()),
    Key(kSectionSearch, u"SearchWhole", K::Bool, u"0").In(Held<&Editor::SearchWhole>()),
    Key(kSectionSearch, u"SearchExact", K::Bool, u"0").In(Held<&Editor::SearchExact>()),
    Key(kSectionSearch, u"SearchAll", K::Bool, u"0").In(Held<&Editor::SearchAll>()),
    Key(kSectionSearch, u"SearchVisible", K::Int, u"2").Range(0, 2).In(Held<&Editor::SearchVisible>()),
    // ---- Statistics
    Key(kSectionStatistics, u"StatsDate", K::DateTime, u"0"),
    Key(kSectionStatistics, u"TodayPhrases", K::Int, u"0"),
    Key(kSectionStatistics, u"TodayChars", K::Int, u"0"),
    Key(kSectionStatistics, u"TotalPhrases", K::Int, u"0"),
    Key(kSectionStatistics, u"TotalChars", K::Int, u"0"),
    Key(kSectionStatistics, u"UserSpeed", K::Int, u"60").Range(-32768, 32767),
    Key(kSectionStatistics, u"UserLoan", K::Int, u"10"),
    // ---- Other
    Key(kSectionOther, u"PayOff", K::Float, u"49.95"),
    Key(kSectionOther, u"PaidOff", K::Int, u"0").NotRead(),
    Key(kSectionOther, u"Version", K::Text, u"").NotRead(),
    // ---- Hidden
    Key(kSectionHidden, u"MultipleFiles", K::Bool, u"0").In(Read<&Editor::MultipleFiles>()),
    Key(kSectionHidden, u"MaxAutotextLength", K::Int, u"48").NotWritten().In(Read<&Matcher::MaxAutotextLength>()),
    Key(kSectionHidden, u"CCFolderHK", K::Int, u"0").Range(0, 65535).NotWritten()
        .In(ReadElement<&Store::NewListHotkeys, 0>()),
    Key(kSectionHidden, u"ALFolderHK", K::Int, u"0").Range(0, 65535).NotWritten()
        .In(ReadElement<&Store::NewListHotkeys, 1>()),
    Key(kSectionHidden, u"LFFolderHK", K::Int, u"0").Range(0, 65535).NotWritten()
        .In(ReadElement<&Store::NewListHotkeys, 2>()),
    Key(kSectionHidden, u"MSAutoCorrectDisabled", K::Bool, u"0").In(Held<&Editor::MSAutoCorrectDisabled>()),
    Key(kSectionHidden, u"oldVersion", K::Int, u"0"),
    Key(kSectionHidden, u"DoNewBitmap", K::Bool, u"1").NotRead(),
    // ---- Network
    Key(kSectionNetwork, u"ConnectTimeout", K::Int, u"1000").Range(0, kSettingIntMax).In(Held<&Store::ConnectTimeout>()),
    Key(kSectionNetwork, u"ReadTimeout", K::Int, u"30000").Range(0, kSettingIntMax).In(Held<&Store::ReadTimeout>()),
    Key(kSectionNetwork, u"WaitTimeout", K::Int, u"1500").Range(0, kSettingIntMax).In(Held<&Store::WaitTimeout>()),
    Key(kSectionNetwork, u"RetryRegister", K::Int, u"3000").Range(0, kSettingIntMax).In(Held<&Store::RetryRegister>()),
    Key(kSectionNetwork, u"RetryConnect", K::Int, u"2000").Range(0, kSettingIntMax).In(Held<&Store::RetryConnect>()),
    Key(kSectionNetwork, u"RetryPass", K::Int, u"500").Range(0, kSettingIntMax).In(Held<&Store::RetryPass>()),
    Key(kSectionNetwork, u"RetryPassCancel", K::Int, u"5000").Range(0, kSettingIntMax).In(Held<&Store::RetryPassCancel>()),
    Key(kSectionNetwork, u"SuspendTimeout", K::Int, u"1500").Range(0, kSettingIntMax),
    Key(kSectionNetwork, u"UdpTimeout", K::Int, u"1500").Range(0, kSettingIntMax).In(Held<&Store::UdpTimeout>()),
    Key(kSectionNetwork, u"WaitThreadsTerminate", K::Bool, u"1").In(Held<&Store::WaitThreadsTerminate>()),
    // Where discovery asks for phrase servers: the whole network by default.
    Key(kSectionNetwork, u"BroadcastAddress", K::Text, u"255.255.255.255").In(Held<&Store::BroadcastAddress>()),
    // Where the update check asks: the maker's service.
    Key(kSectionNetwork, u"UpdateServer", K::Text, u"https://www.quillorymatic.com/"),
};

}  // namespace

// The span is a view and copies no row. The array has static storage, so the view and the text
// pointers in its rows stay valid for the whole run, and a caller may keep them. The length comes
// from the array's type, so an added row is counted without a number to update here. The rows are
// constant: a setting's current value is never stored in them, and `apply` and `collect` get it
// through `TProgramSettings` and a row number. That number is a position, so inserting a row
// shifts the later ones, and a number written out by hand would then name another setting.
TSettingTable SettingKeys() { return kProgramKeys; }

}  // namespace qym
