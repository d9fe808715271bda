// The system's progress bar as a control of the layer: a range and a
// position, kept while there is no window and given to it when it is made.
#pragma once

#include <windows.h>

#include "controls/unicode/uni_controls.h"

namespace qym {

class TUniProgressBar : public TUniWinControl {
 public:
  std::wstring ClassName() const override { return L"TUniProgressBar"; }

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetRange(int min, int max);
  // Held within the range.
  void SetPosition(int position);

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace qym
