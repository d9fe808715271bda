// Another program of ours at the other end of a drag, for the tests of
// every folder that drag into or out of another process.
#pragma once

#include <windows.h>

#include <string>

#include "support/win32/win32_support.h"

namespace qym::test {

// Another program of ours (dragdrop_peer.exe), its window at `place`: a
// drop target ("target": its rich edit takes dropped text and files;
// "saver": virtual files dropped on it are written into the folder `text`
// and named in its title) or a drag source ("source": a press on it drags
// `text` out; "files": the file `text`). Wine's WordPad
// takes no part in OLE drags, so this stands for another program.
class TPeer {
 public:
  TPeer(const std::wstring& mode, RECT place, const std::wstring& text = L"");
  HWND Window() const { return window_; }
  HWND Editor() const { return editor_; }
  POINT Centre() const;

 private:
  Process process_;
  HWND window_ = nullptr;
  HWND editor_ = nullptr;
};

}  // namespace qym::test
