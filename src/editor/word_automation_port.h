// The word processor as the AutoCorrect and AutoText imports reach it:
// its automation object "Word.Application" and the few members they use
// (AutoCorrect entries and Word's own replacement switch, a new document,
// the templates with their AutoText entries, Quit). The Win32 build talks
// to the object by automation (editor/win32/word_automation); the tests
// hand in a stand-in.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"

namespace qym {

// A call the word processor refused or could not take.
class EWordAutomation : public Error {
 public:
  using Error::Error;
};

// One AutoCorrect or AutoText entry.
struct TWordEntry {
  std::u16string Name;
  std::u16string Value;
};

// The word processor, connected. Indexes are 1-based as the word
// processor counts; template 0 is the normal template. Every call may
// raise EWordAutomation.
class IWordApplication {
 public:
  virtual ~IWordApplication() = default;
  // Whether the connection started the word processor (rather than found
  // it running).
  virtual bool StartedByUs() const = 0;

  // Application.AutoCorrect: its Entries and ReplaceText.
  virtual int AutoCorrectCount() = 0;
  virtual TWordEntry AutoCorrectEntry(int index) = 0;
  virtual bool ReplaceText() = 0;
  virtual void SetReplaceText(bool value) = 0;

  // Application.Documents.Add, and closing that document again without
  // saving it.
  virtual void AddDocument() = 0;
  virtual void CloseAddedDocument() = 0;
  // Application.Templates (names), and the AutoTextEntries of template i
  // (0: Application.NormalTemplate).
  virtual int TemplateCount() = 0;
  virtual std::u16string TemplateName(int index) = 0;
  virtual int AutoTextCount(int templateIndex) = 0;
  virtual TWordEntry AutoTextEntry(int templateIndex, int index) = 0;

  // Application.Quit.
  virtual void Quit() = 0;
};

class IWordAutomation {
 public:
  virtual ~IWordAutomation() = default;
  // The running word processor, else a new one; raises EWordAutomation
  // when there is neither.
  virtual std::unique_ptr<IWordApplication> Connect() = 0;
};

}  // namespace qym
