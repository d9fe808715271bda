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

class TAutoLearnTool : public TUniForm, public IAutoLearnView {
 public:
  // `controller` none: a window that only shows (the gallery's).
  explicit TAutoLearnTool(TLearnController* controller);
  ~TAutoLearnTool() override;

  // "Open Settings" and "Learn from file".
  std::function<void()> OnOpenSettings;
  std::function<void()> OnLearnFromFile;

  // The stored bounds are applied on show (moved to the desktop's top
  // right when the top-left corner lies outside it); the window keeps its
  // bounds while hidden.
  void SetStoredBounds(const TToolBounds& bounds);
  TToolBounds StoredBounds();
  // Shown without taking the focus from the program the user types in.
  void ShowTool();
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
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void FillWords();
  void ApplyFixedFont();
  void ContextMenu(POINT at);

  TLearnController* controller_;
  TToolBounds bounds_;
  HFONT fixedFont_ = nullptr;
  // The settings shown now are the controller's: no echo back.
  bool showing_ = false;
};

}  // namespace qym
