#include "app/settings_apply.h"

#include "store/store_environment.h"

namespace qym {
namespace {

constexpr char16_t kGeneral[] = u"General";
constexpr char16_t kExpert[] = u"Expert";
constexpr char16_t kLearn[] = u"AutoLearn";
constexpr char16_t kNetwork[] = u"Network";
constexpr char16_t kHidden[] = u"Hidden";

int Int32(const TProgramSettings& s, const char16_t* section, const char16_t* name) {
  return int(s.Int(section, name));
}

}  // namespace

void ApplyStoreValues(const TProgramSettings& s) {
  TStoreSettingValues& v = StoreValues();
  v.CharsBefore = TSharedText(s.Text(kExpert, u"CharsBefore"));
  v.CharsAfter = TSharedText(s.Text(kExpert, u"CharsAfter"));
  v.TakeClbFrom = Int32(s, kExpert, u"TakeClbFrom");
  v.DoStats = s.Bool(kGeneral, u"DoStats");
  v.ConnectTimeout = Int32(s, kNetwork, u"ConnectTimeout");
  v.WaitThreadsTerminate = s.Bool(kNetwork, u"WaitThreadsTerminate");
  v.NewListHotkeys[0] = uint16_t(s.Int(kHidden, u"CCFolderHK"));
  v.NewListHotkeys[1] = uint16_t(s.Int(kHidden, u"ALFolderHK"));
  v.NewListHotkeys[2] = uint16_t(s.Int(kHidden, u"LFFolderHK"));
}

void CollectStoreValues(TProgramSettings& s) {
  const TStoreSettingValues& v = StoreValues();
  s.SetText(kExpert, u"CharsBefore", v.CharsBefore.str());
  s.SetText(kExpert, u"CharsAfter", v.CharsAfter.str());
  s.SetInt(kExpert, u"TakeClbFrom", v.TakeClbFrom);
  s.SetBool(kGeneral, u"DoStats", v.DoStats);
  s.SetInt(kNetwork, u"ConnectTimeout", v.ConnectTimeout);
  s.SetBool(kNetwork, u"WaitThreadsTerminate", v.WaitThreadsTerminate);
}

void ApplyOutputSettings(const TProgramSettings& s, TOutputSettings& o) {
  o.PopupPasteDelay = Int32(s, kExpert, u"PopupPasteDelay");
  o.GenPasteDelay = Int32(s, kExpert, u"GenPasteDelay");
  o.ClbDelay = Int32(s, kExpert, u"ClbDelay");
  o.RichClbDelay = Int32(s, kExpert, u"RichClbDelay");
  o.KeyByKeyPasteMethod = Int32(s, kExpert, u"KeyByKeyPasteMethod");
  o.KeyDelay = Int32(s, kExpert, u"KeyDelay");
  o.RndDelay = s.Bool(kExpert, u"RndDelay");
  o.ClipboardBackup = s.Bool(kExpert, u"ClipboardBackup");
  o.DoStats = s.Bool(kGeneral, u"DoStats");
  o.MaxCaptionLength = Int32(s, u"Popup", u"MaxCaptionLength");
}

void CollectOutputSettings(const TOutputSettings& o, TProgramSettings& s) {
  s.SetInt(kExpert, u"PopupPasteDelay", o.PopupPasteDelay);
  s.SetInt(kExpert, u"GenPasteDelay", o.GenPasteDelay);
  s.SetInt(kExpert, u"ClbDelay", o.ClbDelay);
  s.SetInt(kExpert, u"RichClbDelay", o.RichClbDelay);
  s.SetInt(kExpert, u"KeyByKeyPasteMethod", o.KeyByKeyPasteMethod);
  s.SetInt(kExpert, u"KeyDelay", o.KeyDelay);
  s.SetBool(kExpert, u"RndDelay", o.RndDelay);
  s.SetBool(kExpert, u"ClipboardBackup", o.ClipboardBackup);
}

namespace {
constexpr char16_t kMainWindow[] = u"Main Window";
constexpr char16_t kSearch[] = u"Search";
}  // namespace

void ApplyEditorSettings(const TProgramSettings& s, TEditorSettings& e) {
  e.SimpleMode = s.Bool(u"General", u"SimpleMode");
  e.LocalOnly = s.Bool(u"General", u"LocalOnly");
  e.MinOnClose = s.Bool(u"Dialogs", u"MinOnClose");
  e.CancelOnEscape = s.Bool(u"Dialogs", u"CancelOnEscape");
  e.RestrictHotkeys = s.Bool(kExpert, u"HotkeyCheck");
  e.MultipleFiles = s.Bool(kHidden, u"MultipleFiles");
  e.PlainOnly = s.Bool(u"ClipCache", u"PlainOnly");
  e.TrimSpaces = s.Bool(u"ClipCache", u"TrimSpaces");
  e.DoWrap = s.Bool(u"Edit", u"DoWrap");
  e.MainSplitter = s.Float(kMainWindow, u"MainSplitter");
  e.Maximized = s.Bool(kMainWindow, u"Maximized");
  // A maximized window keeps the bounds it had.
  auto bound = [&](const char16_t* name) -> std::optional<int> {
    if (e.Maximized || !s.Has(kMainWindow, name)) return std::nullopt;
    return Int32(s, kMainWindow, name);
  };
  e.Left = bound(u"Left");
  e.Top = bound(u"Top");
  e.Width = bound(u"Width");
  e.Height = bound(u"Height");
  e.MinCharSearch = Int32(s, kSearch, u"MinCharSearch");
  e.SearchThreshold = Int32(s, kSearch, u"SearchThresold");
  e.SearchWhere = s.Text(kSearch, u"SearchWhere");
  e.SearchCase = s.Bool(kSearch, u"SearchCase");
  e.SearchWhole = s.Bool(kSearch, u"SearchWhole");
  e.SearchExact = s.Bool(kSearch, u"SearchExact");
  e.SearchAll = s.Bool(kSearch, u"SearchAll");
  e.SearchVisible = Int32(s, kSearch, u"SearchVisible");
}

void CollectEditorSettings(const TEditorSettings& e, TProgramSettings& s) {
  s.SetBool(u"General", u"SimpleMode", e.SimpleMode);
  s.SetBool(u"ClipCache", u"PlainOnly", e.PlainOnly);
  s.SetBool(u"ClipCache", u"TrimSpaces", e.TrimSpaces);
  s.SetBool(u"Edit", u"DoWrap", e.DoWrap);
  s.SetFloat(kMainWindow, u"MainSplitter", e.MainSplitter);
  s.SetBool(kMainWindow, u"Maximized", e.Maximized);
  if (e.Left) s.SetInt(kMainWindow, u"Left", *e.Left);
  if (e.Top) s.SetInt(kMainWindow, u"Top", *e.Top);
  if (e.Width) s.SetInt(kMainWindow, u"Width", *e.Width);
  if (e.Height) s.SetInt(kMainWindow, u"Height", *e.Height);
  s.SetText(kSearch, u"SearchWhere", e.SearchWhere);
  s.SetBool(kSearch, u"SearchCase", e.SearchCase);
  s.SetBool(kSearch, u"SearchWhole", e.SearchWhole);
  s.SetBool(kSearch, u"SearchExact", e.SearchExact);
  s.SetBool(kSearch, u"SearchAll", e.SearchAll);
  s.SetInt(kSearch, u"SearchVisible", e.SearchVisible);
}

void ApplyTypingSettings(const TProgramSettings& s, TTypingSettings& t, TMatcherSettings& m) {
  t.BlockEnter = s.Bool(kExpert, u"BlockEnter");
  t.MaxCharsAfterPopup = Int32(s, kExpert, u"MaxCharsAfterPopup");
  t.MaxCharsAfterPopupAL = Int32(s, kExpert, u"MaxCharsAfterPopupAL");
  t.maxUnwantedChars = Int32(s, kExpert, u"maxUnwantedChars");
  t.CaretPositionMode = Int32(s, u"Dialogs", u"CaretPositionMode");
  t.WatchClipboard = s.Bool(kExpert, u"WatchClipboard");
  t.SetSentenceDelimiters(s.Text(kExpert, u"SentenceDelimiters"));
  m.MaxAutotextLength = Int32(s, kHidden, u"MaxAutotextLength");
  m.MinRefineLength = Int32(s, kExpert, u"MinRefineLength");
  m.SetGlobalPrefix(s.Text(kExpert, u"GlobalPrefix"));
}

void CollectTypingSettings(const TTypingSettings& t, const TMatcherSettings& m, TProgramSettings& s) {
  s.SetBool(kExpert, u"BlockEnter", t.BlockEnter);
  s.SetInt(kExpert, u"MaxCharsAfterPopup", t.MaxCharsAfterPopup);
  s.SetInt(kExpert, u"MaxCharsAfterPopupAL", t.MaxCharsAfterPopupAL);
  s.SetInt(kExpert, u"maxUnwantedChars", t.maxUnwantedChars);
  s.SetBool(kExpert, u"WatchClipboard", t.WatchClipboard);
  s.SetText(kExpert, u"SentenceDelimiters", t.SentenceDelimiters());
  s.SetInt(kExpert, u"MinRefineLength", m.MinRefineLength);
  s.SetText(kExpert, u"GlobalPrefix", m.GlobalPrefix());
}

void ApplySoundSettings(const TProgramSettings& s, TSoundSettings& o) {
  o.BeepAutotext = s.Bool(kGeneral, u"BeepAutotext");
  o.BeepFile = s.Text(kGeneral, u"BeepFile");
  o.BeepSkipFile = s.Text(kGeneral, u"BeepSkipFile");
  o.BeepNextSkipFile = s.Text(kGeneral, u"BeepNextSkipFile");
  o.BeepCorrectFile = s.Text(kGeneral, u"BeepCorrectFile");
  o.BeepFoundFile = s.Text(kGeneral, u"BeepFoundFile");
  o.BeepPopupFile = s.Text(kGeneral, u"BeepPopupFile");
  o.BeepALPopupFile = s.Text(kGeneral, u"BeepALPopupFile");
}

void CollectSoundSettings(const TSoundSettings& o, TProgramSettings& s) {
  s.SetBool(kGeneral, u"BeepAutotext", o.BeepAutotext);
  s.SetText(kGeneral, u"BeepFile", o.BeepFile);
  s.SetText(kGeneral, u"BeepSkipFile", o.BeepSkipFile);
  s.SetText(kGeneral, u"BeepNextSkipFile", o.BeepNextSkipFile);
  s.SetText(kGeneral, u"BeepCorrectFile", o.BeepCorrectFile);
  s.SetText(kGeneral, u"BeepFoundFile", o.BeepFoundFile);
  s.SetText(kGeneral, u"BeepPopupFile", o.BeepPopupFile);
  s.SetText(kGeneral, u"BeepALPopupFile", o.BeepALPopupFile);
}

TAutoLearnSettings AutoLearnSettingsOf(const TProgramSettings& s) {
  TAutoLearnSettings l;
  l.Active = s.Bool(kLearn, u"Active");
  l.InsideWords = s.Bool(kLearn, u"InsideWords");
  l.Precision = Int32(s, kLearn, u"Precision");
  l.WordsVsSentences = Int32(s, kLearn, u"WordsVsSentences");
  l.UsageVsLength = Int32(s, kLearn, u"UsageVsLength");
  l.MaxSuggestCount = Int32(s, kLearn, u"MaxSuggestCount");
  l.MaxLife = Int32(s, kLearn, u"MaxLife");
  l.MaxSize = Int32(s, kLearn, u"MaxSize");
  l.DoNumbers = s.Bool(kLearn, u"DoNumbers");
  l.IgnoreList = s.Text(kLearn, u"IgnoreList");
  l.CompareDate = s.Float(kLearn, u"CompareDate");
  l.PopupColor = uint32_t(s.Int(kLearn, u"PopupColor"));
  l.AutoPrecision = s.Bool(kLearn, u"AutoPrecision");
  l.SuggestionLength = Int32(s, kLearn, u"SuggestionLength");
  l.SingleContext = s.Bool(kLearn, u"SingleContext");
  l.PopupDescLength = Int32(s, kLearn, u"PopupDescLength");
  l.AllowedApps = s.Text(kLearn, u"AllowedApps");
  l.DeclinedApps = s.Text(kLearn, u"DeclinedApps");
  l.LearnCorrections = s.Bool(kGeneral, u"DoAutoCorrectFolder");
  l.SentenceDelimiters = s.Text(kExpert, u"SentenceDelimiters");
  return l;
}

void CollectAutoLearnSettings(const TAutoLearnSettings& l, TDateTime now, TProgramSettings& s) {
  s.SetBool(kLearn, u"Active", l.Active);
  s.SetBool(kLearn, u"InsideWords", l.InsideWords);
  s.SetInt(kLearn, u"Precision", l.Precision);
  s.SetInt(kLearn, u"WordsVsSentences", l.WordsVsSentences);
  s.SetInt(kLearn, u"UsageVsLength", l.UsageVsLength);
  s.SetInt(kLearn, u"MaxSuggestCount", l.MaxSuggestCount);
  s.SetInt(kLearn, u"MaxLife", l.MaxLife);
  s.SetInt(kLearn, u"MaxSize", l.MaxSize);
  s.SetBool(kLearn, u"DoNumbers", l.DoNumbers);
  // A list kept from another drive stays until the list really changes.
  if (l.IgnoreList != s.Text(kLearn, u"IgnoreList")) s.SetText(kLearn, u"IgnoreList", l.IgnoreList);
  s.SetFloat(kLearn, u"CompareDate", now);
  s.SetInt(kLearn, u"PopupColor", int32_t(l.PopupColor));
  s.SetBool(kLearn, u"AutoPrecision", l.AutoPrecision);
  s.SetInt(kLearn, u"SuggestionLength", l.SuggestionLength);
  s.SetBool(kLearn, u"SingleContext", l.SingleContext);
  s.SetInt(kLearn, u"PopupDescLength", l.PopupDescLength);
  s.SetText(kLearn, u"AllowedApps", l.AllowedApps);
  s.SetText(kLearn, u"DeclinedApps", l.DeclinedApps);
}

namespace {

// The settings that keep the automatic lists, by list kind.
constexpr const char16_t* kListKeys[] = {u"DoClipCache", u"DoAutoLearnFolder", u"DoLastUsed", u"DoAutoCorrectFolder"};

}  // namespace

TListSettings ListSettingsOf(const TProgramSettings& s) {
  TListSettings l;
  l.clipboard = s.Bool(kGeneral, kListKeys[0]);
  l.autoLearn = s.Bool(kGeneral, kListKeys[1]);
  l.lastUsed = s.Bool(kGeneral, kListKeys[2]);
  l.autocorrect = s.Bool(kGeneral, kListKeys[3]);
  return l;
}

void SetListSetting(TProgramSettings& s, int kind, bool on) {
  if (kind >= 0 && kind < int(std::size(kListKeys))) s.SetBool(kGeneral, kListKeys[kind], on);
}

bool TDialogFlagSettings::ReadBool(std::u16string_view key, bool current) {
  return settings_.Has(u"Dialogs", key) ? settings_.Bool(u"Dialogs", key) : current;
}

void TDialogFlagSettings::WriteBool(std::u16string_view key, bool value) { settings_.SetBool(u"Dialogs", key, value); }

}  // namespace qym
