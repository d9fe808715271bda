// The main window's auto-learn dialogs: the learning runs from a text file,
// from the phrases or from sent mail, and the word list.
#include "app/setting_table.h"
#include "app/win32/autolearn_tool.h"
#include "app/win32/learn_dialogs.h"
#include "app/win32/main_window.h"
#include "app/win32/settings_form.h"
#include "controls/unicode/uni_translate.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/wait_form.h"
#include "services/translator.h"

namespace qym {

namespace {

// Gathers sentences in a learning dialog and feeds them to the learn controller, and looks after
// the two auto-learn tool windows and the list of blocked words. RunLearning and LearnFromOutlook
// differ in the dialog they use and both end in LearnSentences, which blocks the program for the
// length of the run. Window positions travel through settings_: they are read when a tool window
// is set up and written back by StoreAutoLearnToolBounds. Learning and word editing need learn_
// and do nothing without it.
constexpr int kSourceFile = 629;
constexpr int kSourcePhrases = 643;
constexpr int kSourceMail = 762;
constexpr int txtLearning = 879;

}  // namespace

TLearnDlg& TqymMWnd4::LearnDialog() {
  return OnFirstUse(learnDialog_, [](TLearnDlg&) {});
}

TRemWordsDlg& TqymMWnd4::WordsDialog() {
  return OnFirstUse(wordsDialog_, [](TRemWordsDlg&) {}, Learn());
}

void TqymMWnd4::SetAutoLearnTool(TAutoLearnTool* tool) {
  alTool_ = tool;
  // The pointer is kept even without a learner, so the show, hide and bounds code still knows the
  // tool; only the wiring below needs learn_.
  if (!tool || !learn_) return;
  TLearnController& controller = learn_->Controller();
  tool->OnOpenSettings = [this] { ShowSettings(8); };
  tool->OnLearnFromFile = [this] { RunLearning(kSourceFile); };
  controller.SetView(tool);
  typing_->SetBufferChanged([this](const AutoWordRec& buffer) {
    // Shutdown frees learn_ while typing_ may still hold this callback, so the pointer is tested
    // at each call.
    if (learn_) learn_->Controller().ShowBuffer(buffer);
  });
  const TProgramSettings& s = settings_;
  tool->SetStoredBounds({int(s.Int(kSectionAutoLearnToolbar, u"Left")), int(s.Int(kSectionAutoLearnToolbar, u"Top")),
                         int(s.Int(kSectionAutoLearnToolbar, u"Width")), int(s.Int(kSectionAutoLearnToolbar, u"Height"))});
  tool->ShowTool();
}

// Puts the bounds into settings_ only. A window that does not exist leaves its stored values
// alone. The four key names must match those SetAutoLearnTool and SetAutoMonitor read.
void TqymMWnd4::StoreAutoLearnToolBounds() {
  auto store = [this](const char16_t* section, const TToolBounds& b) {
    settings_.SetInt(section, u"Left", b.Left);
    settings_.SetInt(section, u"Top", b.Top);
    settings_.SetInt(section, u"Width", b.Width);
    settings_.SetInt(section, u"Height", b.Height);
  };
  if (alTool_) store(kSectionAutoLearnToolbar, alTool_->StoredBounds());
  if (autoMon_) store(kSectionAutoMonitor, autoMon_->StoredBounds());
}

void TqymMWnd4::SetAutoMonitor(bool on) {
  if (on == bool(autoMon_)) return;
  if (!on) {
    // The order matters: the bounds can be read only while the window exists, and the controller
    // must drop its plain pointer before reset() destroys the window.
    StoreAutoLearnToolBounds();
    if (learn_) learn_->Controller().SetMonitor(nullptr);
    autoMon_.reset();
    return;
  }
  autoMon_ = std::make_unique<TAutoMon>();
  const TProgramSettings& s = settings_;
  autoMon_->SetStoredBounds({int(s.Int(kSectionAutoMonitor, u"Left")), int(s.Int(kSectionAutoMonitor, u"Top")),
                             int(s.Int(kSectionAutoMonitor, u"Width")), int(s.Int(kSectionAutoMonitor, u"Height"))});
  if (learn_) learn_->Controller().SetMonitor(autoMon_.get());
  // Hidden while the editor shows.
  if (!Visible()) autoMon_->ShowTool();
}

void TqymMWnd4::ShowAutoLearnWindows(bool editorShown) {
  if (editorShown) {
    if (alTool_) {
      alTool_->StoredBounds();
      alTool_->Hide();
    }
    if (autoMon_ && IsWindowVisible(autoMon_->Handle())) {
      autoMon_->StoredBounds();
      autoMon_->Hide();
    } else {
      // A monitor that is already hidden is destroyed, so it does not come back when the editor
      // closes. Without a monitor this call returns at once.
      SetAutoMonitor(false);
    }
    return;
  }
  if (alTool_) alTool_->ShowTool();
  if (autoMon_) autoMon_->ShowTool();
}

void TqymMWnd4::RunLearning(int source) {
  if (!learn_) return;
  TLearnDlg& dialog = LearnDialog();
  TLearnController& controller = learn_->Controller();
  // The dialog is reused between runs, so options and delimiters are set again each time.
  dialog.SaveFiltered = options_.debug;
  dialog.Delimiters = controller.Engine().Delimiters();
  dialog.SetWaitForm(waitForm_);
  // Over the options dialog that asked, else over this window.
  HWND owner = settingsForm_ && settingsForm_->Visible() ? settingsForm_->Handle() : Visible() ? Handle() : nullptr;
  SetFormOwner(dialog, owner);
  CenterOnWindow(dialog, owner);
  bool learn = false;
  if (source == kSourceFile) {
    learn = dialog.LearnFromFile(true);
  } else if (source == kSourcePhrases) {
    // Stays empty without a main file; the dialog is still asked.
    std::u16string text;
    if (mainFile_) mainFile_->CollectPlainTexts(text);
    learn = dialog.LearnFromPhrases(text, true);
  } else if (source == kSourceMail) {
    learn = dialog.LearnFromOutlook(true, sentMail_);
  }
  // Also reached with false for an unknown source. The kept dialog must not carry its sentences
  // into the next run.
  if (!learn) {
    dialog.ClearSentences();
    return;
  }
  LearnSentences(dialog, owner);
}

void TqymMWnd4::LearnFromOutlook() {
  if (!learn_) return;
  // A fresh dialog each time: the one of the options keeps its own list.
  TLearnDlg dialog;
  TranslateComponent(Translator(), &dialog);
  dialog.SaveFiltered = options_.debug;
  dialog.Delimiters = learn_->Controller().Engine().Delimiters();
  dialog.SetWaitForm(waitForm_);
  dialog.LearnFromOutlook(false, sentMail_);
  // The outcome is read from the dialog's state, since the call's own result is not used.
  if (dialog.Cancelled() || dialog.SentenceCount() == 0) return;
  HWND owner = GetActiveWindow();
  LearnSentences(dialog, owner);
}

void TqymMWnd4::LearnSentences(TLearnDlg& dialog, HWND owner) {
  TLearnController& controller = learn_->Controller();
  std::vector<TLearnSentence> sentences;
  sentences.reserve(size_t(dialog.SentenceCount()));
  for (int i = 0; i < dialog.SentenceCount(); ++i) sentences.push_back({dialog.SentenceText(i), dialog.SentenceUseCount(i)});
  EnableProgram(false);
  if (waitForm_) {
    waitForm_->Translate();
    waitForm_->HideCancel();
    // The range ends at the last index: 5 sentences give 0 to 4. An empty list gives 0 instead of
    // -1.
    waitForm_->ShowProgress(0, std::max(0, int(sentences.size()) - 1), 0);
    waitForm_->SetMessage(Translator().GetStringDef(txtLearning, u"Collecting sentences..."));
    waitForm_->ShowWaiting(owner);
  }
  // Cleans up in a destructor, so the wait form goes away and the program is enabled again even
  // when RunLearning throws.
  struct TDone {
    TqymMWnd4& window;
    TLearnDlg& dialog;
    ~TDone() {
      if (window.waitForm_) {
        window.waitForm_->HideProgress();
        window.waitForm_->HideWaiting();
      }
      dialog.ClearSentences();
      window.EnableProgram(true);
    }
  } done{*this, dialog};
  controller.RunLearning(sentences, [this](size_t i) {
    if (!waitForm_) return;
    waitForm_->SetProgress(int(i));
    // Learning runs inside this call, so messages are handled here to keep the wait form painted;
    // EnableProgram(false) comes first because this lets input in.
    Application().ProcessMessages();
  });
}

void TqymMWnd4::EditWordList() {
  if (!learn_) return;
  TLearnController& controller = learn_->Controller();
  TRemWordsDlg& words = WordsDialog();
  words.SetMinBlockLength(int(settings_.Int(kSectionAutoLearn, u"MinBlockLength")));
  words.SetBlockedWords(controller.BlockedWordLines());
  HWND owner = settingsForm_ && settingsForm_->Visible() ? settingsForm_->Handle() : Visible() ? Handle() : nullptr;
  // The controller takes the edited list only when the dialog is confirmed; otherwise its words
  // stay as they were.
  if (words.Execute(owner)) controller.SetBlockedWordLines(words.BlockedWords());
}

}  // namespace qym
