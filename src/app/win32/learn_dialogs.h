// The dialogs of auto-learn: the learn dialog `TLearnDlg`, which collects
// the sentences of a text file, of the phrases or of sent mail, counts how often each
// recurs and lets the user filter them before the main window learns them;
// and the word list `TRemWordsDlg`, which shows the dictionary, deletes and
// blocks words and edits the list of blocked words. Both are made once and
// reused; their texts come from the language library by their numbers.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/rem_words_rules.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "learn/sentence_collection.h"
#include "mapi/sent_mail.h"

namespace qym {

class TWaitForm;

// A header bar over a list: sections that can be clicked and sized, with a
// sort arrow on one of them.
class TSortHeader : public TUniWinControl {
 public:
  std::wstring ClassName() const override { return L"TSortHeader"; }
  void SetSections(const std::vector<std::wstring>& captions);
  void SetSectionWidth(int section, int width96);
  // Width at 96 dpi.
  int SectionWidth(int section) const;
  // The arrow on `section` (-1: none), pointing up when ascending.
  void SetSortArrow(int section, bool ascending);

  std::function<void(int section)> OnSectionClick;
  std::function<void()> OnSectionResize;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void ApplySections();
  std::vector<std::wstring> captions_;
  std::vector<int> widths_;
  int sortSection_ = -1;
  bool ascending_ = true;
};

class TLearnDlg : public TUniForm {
 public:
  TLearnDlg();
  ~TLearnDlg() override;

  // The sources: collect, then (with `show`) show the dialog modally; true
  // only when it closed with OK.
  bool LearnFromFile(bool show);
  bool LearnFromPhrases(std::u16string_view text, bool show);
  // Sent mail: after the notice and the mail's maximum age (the days
  // dialog), the sent items of `client` are read with the wait window's
  // progress and Cancel, their own words collected. A failure of the client
  // is shown and collects nothing.
  bool LearnFromOutlook(bool show, mapi::ISentMailClient& client);
  // Collects the sentences of `text` (a source's work), with the progress
  // in the wait window when there is one; Cancel there empties the list.
  void CollectSentences(std::u16string_view text);

  // The listed (shown) sentences.
  int SentenceCount() const { return int(shown_.size()); }
  std::u16string SentenceText(int i) const;
  int SentenceUseCount(int i) const;
  void ClearSentences();
  bool Cancelled() const { return cancelled_; }

  // The wait window that shows the collecting; none: nothing shows.
  void SetWaitForm(TWaitForm* wait) { wait_ = wait; }
  // "-debug": the filtered list is saved on the desktop.
  bool SaveFiltered = false;
  // The engine's delimiters, which end sentences.
  learn::TLearnDelimiters Delimiters;

  TUniLabel* DescLabel = nullptr;
  TUniGroupBox* DataGroup = nullptr;
  TSortHeader* Header = nullptr;
  TUniListBox* SentenceList = nullptr;
  TUniLabel* CountLabel = nullptr;
  TUniGroupBox* FilterGroup = nullptr;
  TUniLabel* MinLengthLabel = nullptr;
  TStdSpinEdit* MinLengthEdit = nullptr;
  TUniLabel* MinCountLabel = nullptr;
  TStdSpinEdit* MinCountEdit = nullptr;
  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void FillList(bool refilter);
  void EnableControls();
  void SpinChanged();
  void FilterTick();
  void HeaderClick(int section);
  void DrawRow(const DRAWITEMSTRUCT& item);
  void SaveFilteredList();
  void FormShown();

  learn::TSentenceCollection sentences_;
  std::vector<const learn::TCollectedSentence*> shown_;
  TWaitForm* wait_ = nullptr;
  bool cancelled_ = false;
  // A source collected sentences since the dialog last hid.
  bool collected_ = false;
  bool spinEvents_ = true;
  int lastMinLength_ = 0, lastMinCount_ = 0;
};

// The word list: the dictionary, the blocked words, and the "Block" and
// clearing buttons over them.
class TRemWordsDlg : public TUniForm {
 public:
  // `dictionary` answers for the learned words.
  explicit TRemWordsDlg(IWordListDictionary& dictionary);

  // The blocked words, one a line.
  void SetBlockedWords(const std::u16string& lines);
  std::u16string BlockedWords();
  // Shows it modally over `owner`: the word list filled from the
  // dictionary; true when it closed with "Close" (OK).
  bool Execute(HWND owner);
  // Fills the list from the dictionary and lays the form out (the show's
  // work, for a page of the gallery).
  void Prepare();
  // "MinBlockLength".
  void SetMinBlockLength(int value);

  TUniLabel* DescLabel = nullptr;
  TUniLabel* DictLabel = nullptr;
  TUniListBox* WordList = nullptr;
  TUniEdit* FindEdit = nullptr;
  TUniButton* BlockBtn = nullptr;
  TUniLabel* BlockedLabel = nullptr;
  TUniMemo* BlockedMemo = nullptr;
  TUniButton* ClearDictBtn = nullptr;
  TUniButton* ClearBlockedBtn = nullptr;
  TUniButton* CloseBtn = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void FindChanged();
  void BlockClick();
  void DrawRow(const DRAWITEMSTRUCT& item);
  bool Ask(int text);
  static std::u16string TrimRight(std::u16string text);

  TRemWordsModel model_;
};

}  // namespace qym
