// `TAutoLearnTool`, the auto-learn tool bar ("-altoolbar"): a sizeable
// tool window that stays on top and shows the engine at work (the word
// list with each word's count and age, the typed text, the current
// sentence, the history of ended sentences, debug lines and the two
// counters), with the precision, "Detect inside words" and the suggestion
// count, and buttons for the options, a learning run from a file and
// clearing the dictionary. It is a diagnostic window: it exists only when
// the program was started with "-altoolbar".
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/learn_controller.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/uni_track_bar.h"

namespace qym {

// A track bar standing upright.
class TUprightTrackBar : public TUniTrackBar {
 protected:
  void CreateParams(TCreateParams& params) override;
};

// The window's place and size at 96 dpi ("AutoLearnToolbar").
struct TToolBounds {
  int Left = 0, Top = 0, Width = 623, Height = 485;
};

// A diagnostic tool window: sizeable, on top, without an owner, its
// bounds kept at 96 dpi. Escape and closing hide it; shown again it comes
// back where it stood.
class TToolWindow : public TUniForm {
 public:
  TToolWindow(std::wstring className, std::wstring caption, int clientWidth, int clientHeight, SIZE smallest,
              TToolBounds bounds);
  void SetStoredBounds(const TToolBounds& bounds) { bounds_ = bounds; }
  // Where it stands while it shows; else where it stood.
  TToolBounds StoredBounds();
  // Shown at the stored bounds without taking the focus from the program
  // the user types in; a top-left corner outside the desktop moves it to
  // the desktop's top right corner.
  void ShowTool();

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual void Layout() = 0;
  virtual void BeforeShow() {}

 private:
  TToolBounds bounds_;
  // The smallest window at 96 dpi.
  SIZE smallest_;
};

class TAutoLearnTool : public TToolWindow, public IAutoLearnView {
 public:
  // `controller` none: a window that only shows (the gallery's).
  explicit TAutoLearnTool(TLearnController* controller);
  ~TAutoLearnTool() override;

  // "Open Settings" and "Learn from file".
  std::function<void()> OnOpenSettings;
  std::function<void()> OnLearnFromFile;

  // The caption: "AutoLearn Toolbar (" + the number of listed words + ")".
  void RefreshCaption();

  // IAutoLearnView
  void WordAdded(const std::u16string& entry, int32_t index) override;
  void WordDeleted(int32_t index) override;
  void WordsCleared() override;
  void SentenceChanged(const std::u16string& sentence) override;
  void SentenceEnded(const std::u16string& sentence) override;
  void DebugLine(const std::u16string& line) override;
  void TextChanged(const std::u16string& text) override;
  void CountersChanged(int32_t declined, int32_t nothingFound) override;
  void SettingsChanged(int32_t level, bool insideWords, int32_t maxSuggestCount) override;

  TUniLabel* PrecisionLabel = nullptr;
  TUprightTrackBar* PrecisionBar = nullptr;
  TUniLabel* PrecisionValue = nullptr;
  TUniCheckBox* InsideCheck = nullptr;
  TUniLabel* CountLabel = nullptr;
  TStdSpinEdit* CountEdit = nullptr;
  TUniButton* SettingsBtn = nullptr;
  TUniButton* LearnBtn = nullptr;
  TUniButton* ClearBtn = nullptr;
  TUniLabel* DeclinedLabel = nullptr;
  TUniLabel* NothingLabel = nullptr;
  TUniLabel* WordsLabel = nullptr;
  TUniListBox* WordList = nullptr;
  TUniLabel* TextLabel = nullptr;
  TUniEdit* TextView = nullptr;
  TUniLabel* SentenceLabel = nullptr;
  TUniEdit* SentenceView = nullptr;
  TUniLabel* HistoryLabel = nullptr;
  TUniListBox* HistoryList = nullptr;
  TUniLabel* DebugLabel = nullptr;
  TUniListBox* DebugList = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Layout() override;

 private:
  void FillWords();
  void ApplyFixedFont();
  void ContextMenu(POINT at);

  TLearnController* controller_;
  HFONT fixedFont_ = nullptr;
  // The settings shown now are the controller's: no echo back.
  bool showing_ = false;
};

// `TAutoMon`, the auto-learn monitor ("Autolearn Monitor"): a sizeable
// tool window on top with four lists, "Bad context:", "Bad score:",
// "Subsentence:" and "Other:", one above the other, whose borders can be
// dragged. It exists while the automatic monitor is on.
class TAutoMon : public TToolWindow, public IAutoLearnMonitor {
 public:
  TAutoMon();

  void ShowVerdicts(const learn::TVerdictList& verdicts) override;

  static constexpr int kLists = 4;
  TUniLabel* Labels[kLists] = {};
  TUniListBox* Lists[kLists] = {};

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Layout() override;
  // Translated on show.
  void BeforeShow() override;

 private:
  // The border below list `i` under a client point (at 96 dpi); -1 none.
  int BorderAt(int y96) const;

  // Each list's share of the height, at 96 dpi.
  int heights_[kLists] = {};
  int dragging_ = -1, dragStart_ = 0, dragHeights_[2] = {};
};

}  // namespace qym
