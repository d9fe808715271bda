// The word processor reached by automation: the running instance of its
// program identifier ("Word.Application") from the running object table,
// else a new one; every member the imports use is looked up by name and
// called through IDispatch.
#pragma once

#include <memory>
#include <string>

#include "editor/word_automation_port.h"

namespace qym {

class TWordAutomation : public IWordAutomation {
 public:
  explicit TWordAutomation(std::wstring progId = L"Word.Application") : progId_(std::move(progId)) {}
  std::unique_ptr<IWordApplication> Connect() override;

 private:
  std::wstring progId_;
};

}  // namespace qym
