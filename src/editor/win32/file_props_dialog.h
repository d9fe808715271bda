// `TFilePropsDlg` ("Properties", text 2200): the facts of a phrase file,
// one row each: its path (a click opens its folder with the file
// selected), size, creation and last-write dates, items, folders and
// whether it is read-only. The editor's Properties command fills it for
// the selected file and shows it modally.
#pragma once

#include <windows.h>

#include <string>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/file_properties.h"
#include "editor/win32/detail_frames.h"

namespace qym {

class TCustomQymFile;

// The path label: a click opens the file's folder while it names a file
// that exists; the mouse shows the hand over it then.
class TPathLabel : public TClickLabel {
 public:
  bool Link = false;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TFilePropsDlg : public TUniForm {
 public:
  TFilePropsDlg();
  // The rows of the file as the system knows it.
  void Fill(const TCustomQymFile& file);
  void Fill(const TFilePropertyRows& rows);
  // `UniFormShow`: the rows laid out, the path's hint set.
  void UniFormShow();
  // `PathDataLblClick`: the file's folder opens with the file selected,
  // while the path names a file that exists.
  void PathDataLblClick();

  TUniLabel *PathLbl, *SizeLbl, *CreatedLbl, *ModLbl, *ItemsLbl, *FolderLbl, *ReadLbl;
  TPathLabel* PathDataLbl;
  TUniLabel *SizeDataLbl, *CreatedDataLbl, *ModDataLbl, *ItemsDataLbl, *FolderDataLbl, *ReadDataLbl;
  TUniButton* OKBtn;

 private:
  bool showsTimes_ = true;
};

// The system's facts of files (size, dates, the short date format).
TFileSystemFacts SystemFileFacts();

}  // namespace qym
