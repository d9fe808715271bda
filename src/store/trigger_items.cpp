/*
 * Decides where and when an item's autotext or hotkey may fire, and keeps the main file's trigger
 * indexes in step with the item. A setter that changes a trigger goes through a replace step that
 * takes the old entry out, stores the value and registers again. Registration depends on the
 * folder switches and the right to read, and two flags remember whether an entry is in each index.
 * The boundary and program tests only read the stored modes and lists. An item must leave the
 * indexes before it is destroyed, as they hold plain pointers to it.
 */
#include "store/trigger_items.h"

#include "base/text_convert.h"
#include "services/key_case.h"
#include "store/folders.h"
#include "store/item_text.h"
#include "store/main_file.h"

namespace qym {
namespace {

// The edge sign is a text of exactly one NUL character; an empty text is not an edge.
bool IsEdge(std::u16string_view c) { return c.size() == 1 && c[0] == u'\0'; }

// A plain search of the one-character text in the set.
bool LiesIn(std::u16string_view c, std::u16string_view set) {
  // Searching for an empty text succeeds at position 0, so without the first test an empty
  // character would lie in every set.
  return !c.empty() && set.find(c) != std::u16string_view::npos;
}

// The set a fixed mode stands for; none for the modes that read a field.
const char16_t* FixedSet(uint8_t mode) {
  // Null also for `bmDefault`, `bmCustom`, `bmAny` and `bmNothing`; callers take null as "no fixed
  // set" and use their own fallback.
  switch (mode) {
    case bmLetters: return kLetterChars;
    case bmDigits: return kDigitChars;
    case bmLineBreak: return kLineBreakChars;
    case bmTab: return u"\t";
    case bmBlank: return u" ";
    case bmPeriod: return u".";
    case bmComma: return u",";
    default: return nullptr;
  }
}

// True when a non-empty "|"-separated entry of `list` occurs in the
// lowered program name; `anyEntry` tells whether the list named any.
bool AnyEntryIn(std::u16string_view list, const std::u16string& loweredName, bool& anyEntry) {
  // An early return of true leaves `anyEntry` true as well, so the flag is right on both ways out.
  anyEntry = false;
  for (std::u16string_view entry : itemtext::Split(list, u'|')) {
    if (entry.empty()) continue;
    anyEntry = true;
    // An entry matches anywhere in the name: "word" is found in "winword.exe". The entry is
    // lowered here because `LoadApps` stores the lists as read; the name must come in lowered.
    if (loweredName.find(KeyLowerCase(entry)) != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace

TQymData::TQymData(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFile* ownerFile,
                   TCustomQymFolder* parent, const std::u16string& description,
                   const TSharedText& owner)
    : TCustomQymData(kind, mainFile, ownerFile, parent, description, owner),
      texts_(NewItemTexts()) {}

const TSharedTextSet<TQymData::kTriggerTexts>& TQymData::NewItemTexts() {
  // Made again when the boundary settings changed; never destroyed, as an
  // item may be freed after static destruction began.
  struct TNewItemTexts {
    TSharedText before, after;
    TSharedTextSet<kTriggerTexts> set;
  };
  static TNewItemTexts* const made = new TNewItemTexts;
  const TStoreSettingValues& values = StoreValues();
  // Compares buffers, not letters: settings that still use the same buffers cost no text
  // comparison for each new item.
  if (!made->before.SameBuffer(values.CharsBefore) || !made->after.SameBuffer(values.CharsAfter)) {
    made->before = values.CharsBefore;
    made->after = values.CharsAfter;
    // The order follows `TTriggerText`: left set, right set, allowed programs, declined programs.
    made->set = TSharedTextSet<kTriggerTexts>({made->before.str(), made->after.str(), {}, {}});
  }
  return made->set;
}

TQymData::~TQymData() {
  // After `BeforeDestruction` both flags are off and nothing happens here; an item destroyed
  // without that call still takes its entries out.
  if (autotextRegistered_ || shortcutRegistered_) UnregisterTriggers();
}

void TQymData::Log(const std::u16string& text) const {
  if (MainFile()) MainFile()->Log(text, 0);
}

// ------------------------------------------------------------------ setters

bool TQymData::SetShortcut(TExShortcut value) {
  // The write check comes before the comparison, so a write-protected item answers false even for
  // the value it already has, while true covers both "stored" and "already so".
  if (!CanWrite(false)) return false;
  if (value == shortcut_) return true;
  ReplaceShortcut(value);
  UpdateView();
  MarkModified();
  return true;
}

bool TQymData::SetAutotext(const std::u16string& value) {
  if (!CanWrite(false)) return false;
  if (value == autotext_) return true;
  ReplaceAutotext(value);
  UpdateView();
  MarkModified();
  return true;
}

void TQymData::ReplaceShortcut(TExShortcut value) {
  // The index finds an entry by key and item, so the old key must go out before `shortcut_`
  // changes; afterwards the old entry could no longer be found.
  if (shortcutRegistered_ && MainFile()) MainFile()->Triggers().RemoveShortcut(shortcut_, this);
  // `SetShortcutActive` adds only while this flag is off; left on, the new hotkey would never
  // reach the index.
  shortcutRegistered_ = false;
  shortcut_ = value;
  RegisterShortcut();
}

void TQymData::ReplaceAutotext(std::u16string value) {
  // Removal splits the old text at "|" again: going from "a|b" to "b|c" takes out a and b, then
  // registration adds b and c.
  if (autotextRegistered_ && MainFile()) MainFile()->Triggers().RemoveAutotext(autotext_, this);
  autotextRegistered_ = false;
  autotext_ = std::move(value);
  RegisterAutotext();
}

bool TQymData::SetAutoModeLeft(uint8_t value) {
  // A left mode above `bmCustom` is refused and leaves the item unchanged.
  if (!CanWrite(false) || value > bmCustom) return false;
  if (value == autoModeLeft_) return true;
  autoModeLeft_ = value;
  MarkModified();
  return true;
}

bool TQymData::SetAutoModeRight(uint8_t value) {
  if (!CanWrite(false)) return false;
  if (value == autoModeRight_) return true;
  autoModeRight_ = value;
  MarkModified();
  return true;
}

bool TQymData::SetLeftChars(const std::u16string& value) {
  // The custom set can be changed only in custom mode, so a caller that sets both must set the
  // mode first.
  if (!CanWrite(false) || autoModeLeft_ != bmCustom) return false;
  if (LeftChars() == value) return true;
  texts_.Assign(kLeftChars, value);
  MarkModified();
  return true;
}

bool TQymData::SetRightChars(const std::u16string& value) {
  if (!CanWrite(false) || autoModeRight_ != bmCustom) return false;
  if (RightChars() == value) return true;
  texts_.Assign(kRightChars, value);
  MarkModified();
  return true;
}

bool TQymData::SetAutoPaste(bool value) {
  if (!CanWrite(false)) return false;
  if (value == autoPaste_) return true;
  autoPaste_ = value;
  MarkModified();
  return true;
}

bool TQymData::SetReplace(bool value) {
  if (!CanWrite(false)) return false;
  if (value == replace_) return true;
  replace_ = value;
  MarkModified();
  return true;
}

bool TQymData::SetRemChar(bool value) {
  if (!CanWrite(false)) return false;
  if (value == remChar_) return true;
  remChar_ = value;
  MarkModified();
  return true;
}

void TQymData::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  MarkModified();
}

void TQymData::SetAppsEnabled(bool value) {
  if (value == appsEnabled_) return;
  appsEnabled_ = value;
  MarkModified();
}

void TQymData::SetAllowedApps(const std::u16string& value) {
  if (AllowedApps() == value) return;
  texts_.Assign(kAllowedApps, KeyLowerCase(value));
  MarkModified();
}

void TQymData::SetDeclineApps(const std::u16string& value) {
  if (DeclineApps() == value) return;
  texts_.Assign(kDeclineApps, KeyLowerCase(value));
  MarkModified();
}

void TQymData::SetBadAutotextCount(int32_t value) {
  badAutotextCount_ = value;
  Log(u"BadAutotextCount: " + Widen(std::to_string(value)));
}

void TQymData::SetSkipNextTime(bool value) {
  skipNextTime_ = value;
  if (value) Log(u"Autotext will be skipped next time: " + autotext_);
}

void TQymData::SetAutotextWished(bool value) {
  if (value == autotextWished_) return;
  autotextWished_ = value;
  // A wish also lifts a pending skip and resets the count; withdrawing the wish leaves both as
  // they are.
  if (value) {
    skipNextTime_ = false;
    SetBadAutotextCount(0);
    Log(u"Autotext was wished: " + autotext_);
  }
}

// --------------------------------------------------------------- predicates

bool TQymData::MatchesBoundaries(std::u16string_view charBefore,
                                 std::u16string_view charAfter) const {
  // The two sides treat the edge differently. On the left, `bmAny` and `bmDefault` let it pass; on
  // the right, `bmAny` asks for a real character and `bmDefault` for one from the set. A left mode
  // without a case or a fixed set passes.
  bool left = true;
  switch (autoModeLeft_) {
    case bmNothing: left = IsEdge(charBefore); break;
    case bmAny: break;
    case bmDefault: left = IsEdge(charBefore) || LiesIn(charBefore, EffectiveCharsBefore()); break;
    case bmCustom: left = LiesIn(charBefore, LeftChars()); break;
    default:
      if (const char16_t* set = FixedSet(autoModeLeft_)) left = LiesIn(charBefore, set);
      break;
  }
  if (!left) return false;
  switch (autoModeRight_) {
    case bmNothing: return IsEdge(charAfter);
    case bmAny: return !IsEdge(charAfter);
    case bmDefault: return LiesIn(charAfter, StoreValues().CharsAfter.str());
    case bmCustom: return LiesIn(charAfter, RightChars());
    // A prefix item passes here only with no character after it, just as in `bmNothing`.
    case bmPrefix: return IsEdge(charAfter);
    default:
      if (const char16_t* set = FixedSet(autoModeRight_)) return LiesIn(charAfter, set);
      return true;
  }
}

bool ProgramAllowedBy(std::u16string_view allowed, std::u16string_view declined, std::u16string_view appName) {
  const std::u16string name = KeyLowerCase(appName);
  if (name.empty()) return true;
  bool anyAllowed = false;
  // The allowed list wins: with "word" allowed and "wordpad" declined, "wordpad.exe" passes. Once
  // the allowed list names anything, a name it misses is refused without a look at the declined
  // list: "notepad.exe" fails here.
  if (AnyEntryIn(allowed, name, anyAllowed)) return true;
  if (anyAllowed) return false;
  bool anyDeclined = false;
  return !AnyEntryIn(declined, name, anyDeclined);
}

bool TQymData::IsAllowedIn(std::u16string_view appName) const {
  return !appsEnabled_ || ProgramAllowedBy(AllowedApps(), DeclineApps(), appName);
}

bool TQymData::IsAllowedInTarget(std::u16string_view appName) const {
  if (!appName.empty() || !appsEnabled_) return IsAllowedIn(appName);
  bool anyAllowed = false, anyDeclined = false;
  // Run only for `anyAllowed` and `anyDeclined`: a non-empty entry never occurs in an empty name,
  // so each search reads the list until it knows whether it names anything. A list such as "|"
  // names nothing.
  AnyEntryIn(AllowedApps(), std::u16string(), anyAllowed);
  AnyEntryIn(DeclineApps(), std::u16string(), anyDeclined);
  return !anyAllowed && !anyDeclined;
}

std::u16string TQymData::GetLeftChars() const {
  switch (autoModeLeft_) {
    case bmNothing: return {};
    case bmDefault: return EffectiveCharsBefore();
    default:
      // `bmAny` has no fixed set and so gives the stored custom set, although `MatchesBoundaries`
      // does not read it in that mode.
      if (const char16_t* set = FixedSet(autoModeLeft_)) return set;
      return LeftChars();
  }
}

std::u16string TQymData::GetRightChars() const {
  switch (autoModeRight_) {
    case bmNothing:
    case bmPrefix: return {};
    case bmDefault: return StoreValues().CharsAfter.str();
    default:
      if (const char16_t* set = FixedSet(autoModeRight_)) return set;
      return RightChars();
  }
}

bool TQymData::HasAppRestriction() const {
  return (!texts_.empty(kAllowedApps) || !texts_.empty(kDeclineApps)) && appsEnabled_;
}

std::u16string TQymData::GetAppRestrictionOwner() const {
  // Starts at the parent, so the item itself is never named; the first ancestor that does not
  // inherit its program lists is taken as their source. Without a parent the result is empty.
  for (const TCustomQymFolder* p = Parent(); p; p = p->Parent())
    if (!p->InheritsApps()) return p->Description();
  return {};
}

bool TQymData::HasDefaultAutotextOptions() const {
  return autoModeLeft_ == bmDefault && autoModeRight_ == bmDefault && autoPaste_ && replace_ &&
         !remChar_ && !caseSensitive_;
}

bool TQymData::SameAutotextOptions(const TQymData* other) const {
  if (!other) return false;
  // When `other` inherits, its folder's options count and not its own fields, so the comparison
  // goes to the folder. Swapping the two items can therefore change the answer.
  if (other->Parent() && other->InheritsAutotextOptions()) return MatchesFolderOptions(other->Parent());
  // Effective sets are compared, not modes: `bmBlank` equals `bmCustom` with a single blank as its
  // set.
  return GetLeftChars() == other->GetLeftChars() && GetRightChars() == other->GetRightChars() &&
         autoPaste_ == other->autoPaste_ && caseSensitive_ == other->caseSensitive_ &&
         replace_ == other->replace_ && remChar_ == other->remChar_ &&
         texts_.Same(kAllowedApps, other->texts_) && texts_.Same(kDeclineApps, other->texts_);
}

bool TQymData::MatchesFolderOptions(const TCustomQymData* folder) const {
  if (!folder || !folder->IsFolder()) return true;
  const TCustomQymFolder* f = folder->AsFolder();
  // Only what the folder hands down is compared; a folder that hands down neither options nor
  // program lists matches every item.
  if (f->InheritAutotextOptions() &&
      (GetLeftChars() != f->GetLeftChars() || GetRightChars() != f->GetRightChars() ||
       autoPaste_ != f->AutoPaste() || caseSensitive_ != f->CaseSensitive() ||
       replace_ != f->Replace() || remChar_ != f->RemChar()))
    return false;
  if (f->InheritApps() && (AllowedApps() != f->AllowedApps() || DeclineApps() != f->DeclineApps()))
    return false;
  return true;
}

bool TQymData::InheritsAutotextOptions() const {
  const TCustomQymFolder* p = Parent();
  // An item that is its own parent inherits nothing from itself.
  return p && p != static_cast<const TCustomQymData*>(this) && p->InheritAutotextOptions();
}

bool TQymData::InheritsApps() const {
  const TCustomQymFolder* p = Parent();
  // A folder that passes its lists on but restricts nothing gives the item nothing to inherit.
  return p && p != static_cast<const TCustomQymData*>(this) && p->InheritApps() &&
         p->HasAppRestriction();
}

// ------------------------------------------------------------- registration

inline bool TQymData::TriggerOn(bool forAutotext) const {
  // One switch is enough: a folder's own trigger is on through its own switch or its parent's.
  const TCustomQymFolder* self = IsFolder() ? AsFolder() : nullptr;
  const TCustomQymFolder* p = Parent();
  return forAutotext ? ((self && self->DoAutotext()) || (p && p->DoAutotext()))
                     : ((self && self->DoShortcuts()) || (p && p->DoShortcuts()));
}

// Adds or takes out the entry as the trigger is active or not.
inline void TQymData::SetAutotextActive(bool active) {
  if (active && !autotextRegistered_) {
    // The flag takes the index's answer: for "|" no alternative is added, the flag stays off and
    // there is nothing to remove later. Callers have checked that there is a main file.
    autotextRegistered_ = MainFile()->Triggers().AddAutotext(autotext_, this);
  } else if (!active && autotextRegistered_) {
    MainFile()->Triggers().RemoveAutotext(autotext_, this);
    autotextRegistered_ = false;
  }
}

inline void TQymData::SetShortcutActive(bool active) {
  if (active && !shortcutRegistered_) {
    // Stays off for hotkey 0, which the index refuses.
    shortcutRegistered_ = MainFile()->Triggers().AddShortcut(shortcut_, this);
  } else if (!active && shortcutRegistered_) {
    MainFile()->Triggers().RemoveShortcut(shortcut_, this);
    shortcutRegistered_ = false;
  }
}

// Without an autotext (or hotkey) and without an entry there is nothing to
// add or take out: the checks are skipped.

void TQymData::RegisterAutotext() {
  if (!MainFile() || (autotext_.empty() && !autotextRegistered_)) return;
  // Works both ways: an entry whose folder switch went off or whose item can no longer be read is
  // taken out, and a repeated call with nothing changed does nothing.
  SetAutotextActive(TriggerOn(true) && CanRead());
}

void TQymData::RegisterShortcut() {
  if (!MainFile() || (shortcut_ == 0 && !shortcutRegistered_)) return;
  SetShortcutActive(TriggerOn(false) && CanRead());
}

void TQymData::RegisterTriggers() {
  if (!MainFile()) return;
  const bool autotext = !autotext_.empty() || autotextRegistered_;
  const bool shortcut = shortcut_ != 0 || shortcutRegistered_;
  if (!autotext && !shortcut) return;
  // Asked only when a trigger kind is on, as each registration alone does.
  const bool autotextOn = autotext && TriggerOn(true), shortcutOn = shortcut && TriggerOn(false);
  // With both kinds off this is false without asking for the permission, and the calls below then
  // take out entries still registered.
  const bool readable = (autotextOn || shortcutOn) && CanRead();
  if (autotext) SetAutotextActive(autotextOn && readable);
  if (shortcut) SetShortcutActive(shortcutOn && readable);
}

void TQymData::UnregisterTriggers() {
  if (MainFile()) {
    if (autotextRegistered_) MainFile()->Triggers().RemoveAutotext(autotext_, this);
    if (shortcutRegistered_) MainFile()->Triggers().RemoveShortcut(shortcut_, this);
  }
  // Cleared even without a main file, so a second call, such as the destructor's, finds nothing to
  // do.
  autotextRegistered_ = false;
  shortcutRegistered_ = false;
}

// -------------------------------------------------------------------- views

void TQymData::UpdateTreeNode() {
  if (!TreeNode()) return;
  if (IDataTree* tree = Tree()) tree->InvalidateNode(TreeNode());
}

void TQymData::UpdateMenuColumns() {
  IMenuEntry* entry = MenuItem();
  if (!entry) return;
  entry->SetCaption(0, Description());
  const TQymMainFile* main = MainFile();
  // The column is set to an empty text when there is nothing to show, so an earlier caption does
  // not stay behind.
  entry->SetCaption(1, main && main->ShowAutotextInMenu() && !autotext_.empty()
                           ? u"[" + FirstAutotext(autotext_) + u"]"
                           : std::u16string());
  entry->SetCaption(2, main && main->ShowShortcutInMenu() && shortcut_ != 0
                           ? u"(" + ExShortcutToText(shortcut_) + u")"
                           : std::u16string());
}

void TQymData::UpdateMenuItem() { UpdateMenuColumns(); }

void TQymData::UpdateToolbar() {
  if (Parent()) Parent()->ScheduleToolbarUpdate();
}

// ---------------------------------------------------------------- overrides

void TQymData::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  if (const TQymData* s = source->AsData()) {
    // Each setter makes its own write check and its answer is ignored, so a refused value simply
    // stays as it was.
    SetAutotext(s->autotext_);
    SetShortcut(s->shortcut_);
    SetAutoModeLeft(s->autoModeLeft_);
    SetAutoModeRight(s->autoModeRight_);
    // Must follow the modes: `SetLeftChars` refuses unless the mode just copied is `bmCustom`. For
    // a source in `bmDigits` the digit set is offered and refused, and the target keeps its own
    // custom set.
    SetLeftChars(s->GetLeftChars());
    SetRightChars(s->GetRightChars());
    SetReplace(s->replace_);
    SetRemChar(s->remChar_);
    SetCaseSensitive(s->caseSensitive_);
    SetAutoPaste(s->autoPaste_);
    SetAllowedApps(s->AllowedApps());
    SetDeclineApps(s->DeclineApps());
  }
  // Runs for every other source too, also one that is no trigger item and so skipped the block
  // above.
  TCustomQymData::Assign(source);
}

uint8_t TQymData::ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) {
  const uint8_t code = TCustomQymData::ChangePermissions(who, lists);
  // New access lists can give or take the right to read, so the entries are decided again,
  // whatever code the base returned.
  RegisterTriggers();
  return code;
}

void TQymData::BeforeDestruction() {
  // The entries go first, while the item is still whole; the cleared flags keep the destructor
  // from removing them again.
  UnregisterTriggers();
  TCustomQymData::BeforeDestruction();
}

}  // namespace qym
