// The string tree's in-place editor: a UTF-16 edit placed exactly over a
// cell's text (TDTEdit) and the edit link that drives it for the tree
// (TStringEditLink). The edit holds the text as UTF-16, so a renamed node
// keeps every character it was given.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "controls/tree/string_tree.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym::tree {

class TDataStringTree;
class TStringEditLink;

class TDTEdit : public TUniCustomEdit {
 public:
  explicit TDTEdit(TStringEditLink* link);
  std::wstring ClassName() const override { return L"TDTEdit"; }
  // The link goes: the edit stays alone until the tree frees it.
  void Detach() { link_ = nullptr; }
  TStringEditLink* Link() const { return link_; }
  bool Modified() const;
  // The window is made again with the styles of the node now edited.
  void Recreate();

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void AutoAdjustSize();
  TStringEditLink* link_;
  bool recreating_ = false;
};

class TStringEditLink : public IDTEditLink {
 public:
  explicit TStringEditLink(TDataStringTree& tree);
  ~TStringEditLink() override;
  TStringEditLink(const TStringEditLink&) = delete;
  TStringEditLink& operator=(const TStringEditLink&) = delete;

  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  bool PrepareEdit(TBaseDataTree& Tree, PDataNode Node, TColumnIndex Column) override;
  TRect GetBounds() const override;
  void SetBounds(TRect R) override;

  TDataStringTree& Tree() const { return *tree_; }
  PDataNode Node() const { return node_; }
  TColumnIndex Column() const { return column_; }
  TAlignment Alignment() const { return alignment_; }
  bool Stopping() const { return stopping_; }
  TDTEdit* Edit() const { return edit_; }

 private:
  void DetachEdit();
  TDataStringTree* tree_;
  TDTEdit* edit_ = nullptr;  // a child of the tree, freed by it once the link is gone
  PDataNode node_ = nullptr;
  TColumnIndex column_ = NoColumn;
  TAlignment alignment_ = taLeftJustify;
  TRect textBounds_;
  bool stopping_ = false;
};

}  // namespace qym::tree
