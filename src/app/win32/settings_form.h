// The options dialog `TSettingsForm`: a tree of pages on the left, the page
// of the chosen node beside it, and OK, Cancel, Help and "Defaults" below.
// Made once, it is filled from the program each time it shows (a page's
// controls are made when the page first shows; the model holds every
// page's values) and hands the program what changed when OK is pressed;
// the language, the update level, the program hotkeys and the dictionary
// change at once. What its controls mean and which enables which is the model's
// (app/settings_form_rules.h); the program is reached through
// `IOptionsHost`.
#pragma once

#include <windows.h>
// After windows.h.
#include <oleauto.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "app/settings_form_rules.h"
#include "controls/tree/win32/data_string_tree.h"
#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/name_picker.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/uni_track_bar.h"

namespace qym {

// The object outside the program that adds the program's shortcut to the
// start-up folder or removes it, for all users or for the current one.
// Each operation takes the program's full file name.
struct IQymElvObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddStartupForAllUsers(BSTR programFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddStartupForCurrentUser(BSTR programFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveStartupForAllUsers(BSTR programFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveStartupForCurrentUser(BSTR programFile) = 0;
};
extern const CLSID CLSID_QymElvObject;
extern const IID IID_IQymElvObject;

class TSettingsForm : public TUniForm {
 public:
  TSettingsForm();
  ~TSettingsForm() override;

  void SetHost(IOptionsHost* host) { host_ = host; }
  IOptionsHost* Host() const { return host_; }

  // `StartPage` of the next showing: 0 keeps the page, 8 the auto-learn
  // page, 10 the expert page.
  int StartPage = kStartGeneral;
  // `UniFormShow` without showing: every control takes the program's
  // value, the tree its nodes, the start page its node. The tree and the
  // buttons are made the first time, a page's controls when the page
  // first shows.
  void Prepare();
  // Prepares and shows the dialog modally above `owner`; mrOk after OK
  // (the changes applied), mrCancel otherwise.
  int Execute(HWND owner);
  // `ApplyLanguage`: the captions in the interface language and the labels
  // laid out again beside their controls.
  void ApplyLanguage();

  TOptionsModel& Model() { return model_; }
  // The node shown and the page it shows.
  int SelectedNode() const { return selectedNode_; }
  int ShownPage() const;
  void SelectNode(int node);
  // The page's panel (made with its controls if the page has not been
  // shown yet).
  TUniPanel& Page(int page);
  // The control of a text number (its label's for an edit), and the
  // label; nullptr while its page has not been shown.
  TUniWinControl* Control(int text) const;
  TUniLabel* Label(int text) const;
  bool PageMade(int page) const { return made_[size_t(page)]; }

  // A hotkey the main window received while the dialog was in front: the
  // focused hotkey edit takes it (false: none has the focus).
  bool TakeHotkey(TExShortcut hotkey);
  // What leaving a control does: a program hotkey is set, an emptied
  // boundary set is asked about. Runs when the program is idle.
  void CheckFocus();
  // "Add to Startup folder" and "Remove from Startup folder".
  void StartupShortcut(bool add);

  tree::TDataStringTree* OptionsTree = nullptr;
  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;
  THelpButton* HelpBtn = nullptr;
  TUniButton* DefaultsBtn = nullptr;
  // On the first page: made with it.
  TUniGroupBox* StartupGroup = nullptr;
  TUniButton* AddShortcutBtn = nullptr;
  TUniButton* DelShortcutBtn = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct TBound;
  void Build();
  void CreatePageControls(int page);
  void MakePage(int page);
  void RestrictHotkeyEdits();
  void ShowShortcutShields();
  void CreateButtons();
  void BuildTree();
  // The controls made for the model's table, and their handlers.
  TUniWinControl& Bind(TUniWinControl& parent, int text, const wchar_t* caption, const wchar_t* labelCaption = nullptr);
  TUniGroupBox& Group(TUniWinControl& parent, int text, const wchar_t* caption);
  TUniButton& Button(TUniWinControl& parent, int text, const wchar_t* caption);
  TUniLabel& Label(TUniWinControl& parent, int text, const wchar_t* caption);
  // Every control made shows the model's value (all but `except`; only
  // those of `page` unless it is negative), and its enabled and visible
  // state.
  void Fill(int except = 0, int page = -1);
  void FillCombos(int page = -1);
  void Refresh();
  // The user changed a control.
  void Changed(int text);
  void CheckClicked(int text, bool checked);
  void Layout();
  void LayoutPage(int page);
  void RefreshDelayLabels();
  void ShowExpertNodes(bool expert);
  // The handlers with questions and at-once actions.
  void ExpertClicked(bool checked);
  bool AskClearDictionary();
  void HotkeyLeft(int text);
  // Sets a program hotkey at once; a refused one is told and taken back.
  void ApplyHotkey(int text, TExShortcut value);
  void CharSetLeft(int text);
  void FindUdpPort();
  // "Check now" and the end of the check it started: the button waits
  // with the caption "Checking..." until the check's result; a connection
  // error is told (true: the dialog told it).
  void CheckNowClick();
  bool UpdateConnectError();
  void UpdateResult();
  void ShowCheckNowCaption();
  void BrowseSound();
  void PlaySoundFile();
  void StopSound();
  void OpenAppPicker(int text);
  void PickerClosed();
  void DefaultsClick();
  void OkClick();
  void CancelClick();
  void ShowPage(int page);

  IOptionsHost* host_ = nullptr;
  TOptionsModel model_;
  std::array<TUniPanel*, kOptionsPageCount> pages_{};
  // The pages whose controls are made.
  std::array<bool, kOptionsPageCount> made_{};
  std::map<int, TBound> bound_;
  std::map<int, TUniLabel*> labels_;
  std::map<int, TUniWinControl*> others_;
  std::vector<tree::PDataNode> nodes_;
  int selectedNode_ = -1;
  bool showing_ = false;
  bool languageFilling_ = false;
  // The control that had the focus when the program was last idle.
  int focusedText_ = 0;
  std::unique_ptr<TSelPermissionsDlg> picker_;
  int pickerText_ = 0;
  bool playing_ = false;
};

}  // namespace qym
