// The item that can be triggered: by a hotkey, or by an autotext the user
// types in another application. It carries the rules the autotext matcher
// applies to a hit (boundary modes, letter case, applications) and the
// output options, and keeps the main file's autotext and hotkey indexes in
// step with its own triggers. Folders, phrase files, phrases and variables
// derive from it.
#pragma once

#include <cstdint>
#include <string>

#include "services/hotkeys.h"
#include "store/items.h"
#include "store/shared_text.h"
#include "store/trigger_text.h"

namespace qym {

// A program with this file name passes an application filter: the name is
// empty, a non-empty "|"-separated entry of `allowed` occurs in it, or
// `allowed` names none and no entry of `declined` occurs in it (letter case
// ignored).
bool ProgramAllowedBy(std::u16string_view allowed, std::u16string_view declined, std::u16string_view appName);

class TQymData : public TCustomQymData {
 public:
  TQymData* AsData() override { return this; }
  const TQymData* AsData() const override { return this; }

  // ----------------------------------------------------------- fields
  TExShortcut Shortcut() const { return shortcut_; }
  const std::u16string& Autotext() const { return autotext_; }
  uint8_t AutoModeLeft() const { return autoModeLeft_; }
  uint8_t AutoModeRight() const { return autoModeRight_; }
  const std::u16string& LeftChars() const { return texts_.str(kLeftChars); }
  const std::u16string& RightChars() const { return texts_.str(kRightChars); }
  bool AutoPaste() const { return autoPaste_; }
  bool Replace() const { return replace_; }
  bool RemChar() const { return remChar_; }
  bool CaseSensitive() const { return caseSensitive_; }
  const std::u16string& AllowedApps() const { return texts_.str(kAllowedApps); }
  const std::u16string& DeclineApps() const { return texts_.str(kDeclineApps); }
  bool AppsEnabled() const { return appsEnabled_; }
  bool AutotextRegistered() const { return autotextRegistered_; }
  bool ShortcutRegistered() const { return shortcutRegistered_; }
  int32_t BadAutotextCount() const { return badAutotextCount_; }
  bool SkipNextTime() const { return skipNextTime_; }
  bool AutotextWished() const { return autotextWished_; }

  // ---------------------------------------------------------- setters
  bool SetShortcut(TExShortcut value);
  bool SetAutotext(const std::u16string& value);
  bool SetAutoModeLeft(uint8_t value);
  bool SetAutoModeRight(uint8_t value);
  bool SetLeftChars(const std::u16string& value);
  bool SetRightChars(const std::u16string& value);
  bool SetAutoPaste(bool value);
  bool SetReplace(bool value);
  bool SetRemChar(bool value);
  void SetCaseSensitive(bool value);
  void SetAppsEnabled(bool value);
  void SetAllowedApps(const std::u16string& value);
  void SetDeclineApps(const std::u16string& value);
  // Runtime flags of the typing monitor: not stored, never modify the file.
  void SetBadAutotextCount(int32_t value);
  void SetSkipNextTime(bool value);
  void SetAutotextWished(bool value);

  // Plain stores for the phrase-file reader (no write check, no views, no
  // registration; the reader registers on the item's closing element).
  // Values as read; an item whose trigger is registered already (a
  // document may repeat an element after the item's end) has its entry
  // moved to the new value, so the index never keeps one the item lost.
  void LoadShortcut(TExShortcut value) {
    if (shortcutRegistered_)
      ReplaceShortcut(value);
    else
      shortcut_ = value;
  }
  void LoadAutotext(std::u16string value) {
    if (autotextRegistered_)
      ReplaceAutotext(std::move(value));
    else
      autotext_ = std::move(value);
  }
  void LoadAutoModes(uint8_t left, uint8_t right) {
    autoModeLeft_ = left;
    autoModeRight_ = right;
  }
  void LoadLeftChars(const std::u16string& value) { texts_.Assign(kLeftChars, value); }
  void LoadRightChars(const std::u16string& value) { texts_.Assign(kRightChars, value); }
  void LoadOutputOptions(bool autoPaste, bool replace, bool remChar, bool caseSensitive) {
    autoPaste_ = autoPaste;
    replace_ = replace;
    remChar_ = remChar;
    caseSensitive_ = caseSensitive;
  }
  void LoadApps(const std::u16string& allowed, const std::u16string& decline, bool enabled) {
    texts_.Assign(kAllowedApps, allowed);
    texts_.Assign(kDeclineApps, decline);
    appsEnabled_ = enabled;
  }

  // ------------------------------------------------------- predicates
  // Both boundary tests pass; the characters are one-character texts, the
  // edge sign (#0) for none.
  bool MatchesBoundaries(std::u16string_view charBefore, std::u16string_view charAfter) const;
  // The item is allowed in the program with this file name: the filter is
  // off, the name is empty, an allowed entry occurs in the name, or there
  // are no allowed entries and no declined entry occurs in it (letter case
  // ignored, entries separated by "|").
  bool IsAllowedIn(std::u16string_view appName) const;
  // The same for the program typed in: a program whose file could not be
  // told (an empty name) passes only where the filter is off or names
  // nothing.
  bool IsAllowedInTarget(std::u16string_view appName) const;
  bool IsRightPrefixMode() const { return autoModeRight_ == bmPrefix; }
  // The effective character set of each side.
  std::u16string GetLeftChars() const;
  std::u16string GetRightChars() const;
  bool HasAppRestriction() const;
  std::u16string GetAppRestrictionOwner() const;
  bool HasDefaultAutotextOptions() const;
  bool SameAutotextOptions(const TQymData* other) const;
  bool MatchesFolderOptions(const TCustomQymData* folder) const;
  virtual bool InheritsAutotextOptions() const;
  virtual bool InheritsApps() const;

  // --------------------------------------------------- registration
  // Each trigger is in its index while it is active: its folder (or the
  // item itself, being one) has that trigger kind on and the user may read
  // the item.
  void RegisterAutotext();
  void RegisterShortcut();
  // Both, with the user's permission to read the item asked once.
  void RegisterTriggers();
  // The indexes dropped the item's entries at once (see
  // `TTriggerIndex::RemoveItems`): nothing is left to take out.
  void ForgetRegistration() {
    autotextRegistered_ = false;
    shortcutRegistered_ = false;
  }

  // ------------------------------------------------------------ views
  void UpdateTreeNode() override;
  void UpdateMenuItem() override;
  void UpdateToolbar() override;

  void Assign(const TCustomQymData* source) override;
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  void WriteXML(std::string& xml, bool withPermissions) override;
  void CountStored(TStoredFootprint& footprint, int depth) const override;
  // What the reader does at the item's closing tag: the triggers are
  // registered and the views refreshed.
  virtual void CompleteRead();
  uint8_t ChangePermissions(const TUserIdentity& who, const TAccessLists& lists) override;
  void BeforeDestruction() override;
  ~TQymData() override;

 protected:
  TQymData(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFile* ownerFile,
           TCustomQymFolder* parent, const std::u16string& description,
           const TSharedText& owner);

  // The three menu columns of a trigger item.
  void UpdateMenuColumns();
  // Takes the autotext and the hotkey out of the indexes.
  void UnregisterTriggers();
  void Log(const std::u16string& text) const;

 private:
  // The folder switch of the trigger kind (before the read check).
  bool TriggerOn(bool forAutotext) const;
  void SetAutotextActive(bool active);
  void SetShortcutActive(bool active);
  // Takes the entry of the old value out, sets the new one and registers
  // it as the item's state allows.
  void ReplaceShortcut(TExShortcut value);
  void ReplaceAutotext(std::u16string value);

  // The texts of the item's triggers that nearly every item shares: the
  // custom boundary sets and the application lists, one pointer together.
  enum TTriggerText : size_t { kLeftChars, kRightChars, kAllowedApps, kDeclineApps, kTriggerTexts };
  // The set a new item starts with: the default boundary sets, no
  // application lists.
  static const TSharedTextSet<kTriggerTexts>& NewItemTexts();

  std::u16string autotext_;
  TSharedTextSet<kTriggerTexts> texts_;
  // The flags right behind the set: a new item's flags are stored by
  // reading their bytes first, and these share the line the set was just
  // written to.
  bool autoPaste_ : 1 = true;
  bool replace_ : 1 = true;
  bool remChar_ : 1 = false;
  bool caseSensitive_ : 1 = false;
  bool appsEnabled_ : 1 = true;
  bool autotextRegistered_ : 1 = false;
  bool shortcutRegistered_ : 1 = false;
  bool skipNextTime_ : 1 = false;
  bool autotextWished_ : 1 = false;
  TExShortcut shortcut_ = 0;
  int32_t badAutotextCount_ = 0;
  uint8_t autoModeLeft_ = bmDefault;
  uint8_t autoModeRight_ = bmDefault;
};

}  // namespace qym
