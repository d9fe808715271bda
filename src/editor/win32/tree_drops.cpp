// Drops onto the phrase tree: items dragged inside the tree move to where
// they are dropped; files and text dragged in from other programs (with
// "-dragdrop") become phrases.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <map>
#include <random>
#include <stdexcept>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "controls/dragdrop/drag_effects.h"
#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "controls/tree/tree_globals.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_rich_edit.h"
#include "editor/document_phrases.h"
#include "editor/editor_drops.h"
#include "editor/file_phrases.h"
#include "editor/item_commands.h"
#include "editor/phrase_file_exchange.h"
#include "editor/phrase_frame_rules.h"
#include "editor/win32/document_embedding.h"
#include "editor/win32/phrase_editor.h"
#include "editor/win32/phrase_frame.h"
#include "services/message_dialogs.h"
#include "editor/win32/language_text.h"
#include "editor/phrase_transfer.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_xml.h"
#include "store/phrases.h"

namespace qym {

using dragdrop::kDropEffectNone;
using tree::PDataNode;

namespace {

// The UTF-16 text a data object holds in global memory (none without one).
std::optional<std::u16string> DroppedUnicodeText(IDataObject* data) {
  FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  // A failed GetData leaves no medium behind, so there is nothing to release on this way out.
  if (!data || FAILED(data->GetData(&format, &medium))) return std::nullopt;
  std::optional<std::u16string> text;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    // The block may be larger than the text, and the text need not end with a null, so both bound
    // the length: a block of 16 bytes holding "abc" and a null has room for 8 characters and gives
    // 3.
    const SIZE_T bytes = GlobalSize(medium.hGlobal);
    if (const auto* chars = static_cast<const char16_t*>(GlobalLock(medium.hGlobal))) {
      const size_t count = bytes / sizeof(char16_t);
      size_t length = 0;
      while (length < count && chars[length]) ++length;
      // An empty text is still a value here; callers that want some text must test for it
      // themselves.
      text = std::u16string(chars, length);
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return text;
}

// The file names of a data object's file list, in its order.
std::vector<std::u16string> DroppedFileNames(IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  std::vector<std::u16string> names;
  if (!data || FAILED(data->GetData(&format, &medium))) return names;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    auto drop = static_cast<HDROP>(medium.hGlobal);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // Without a buffer the call returns the length without the closing null. For a name of 8
      // characters the second call is told 9, and the null falls on the string's own terminator.
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      DragQueryFileW(drop, i, name.data(), UINT(name.size() + 1));
      names.emplace_back(name.begin(), name.end());
    }
  }
  ReleaseStgMedium(&medium);
  return names;
}

// Any mode but above and below counts as on the item, even `dmNowhere`, so the callers sort that
// one out first.
TDropPlace PlaceOf(tree::TDTDropMode mode) {
  return mode == tree::dmAbove ? TDropPlace::Above : mode == tree::dmBelow ? TDropPlace::Below : TDropPlace::On;
}

// The system gives the same number for the same name every time, so asking again for each
// comparison still matches what was offered.
CLIPFORMAT FileFormatId(const wchar_t* name) { return CLIPFORMAT(RegisterClipboardFormatW(name)); }

std::u16string OwnerOf(const TCustomQymFolder& folder) {
  return folder.MainFile() ? folder.MainFile()->UserName() : std::u16string();
}

// The items of another tree's data: read by a tree of their own, whose
// nodes keep the record each one carries. Empty when the data holds none;
// raises for damaged data.
std::vector<TTransferItem> TreeDataItems(IDataObject* data) {
  // The scratch tree rebuilds the nesting, while the callback reads the record of each loaded node
  // into a map. The items are then made by walking the nodes, which gives them their order and
  // children.
  tree::TDataStringTree scratch;
  std::map<PDataNode, TTransferItem> records;
  scratch.OnLoadNode = [&records](tree::TBaseDataTree&, PDataNode node, TStream& stream) {
    records[node] = ReadItemTransferRecord(stream, stream.Size() - stream.Position());
  };
  try {
    // Data without a tree is no error and gives an empty list; only damaged data raises.
    if (!scratch.ProcessOLEData(nullptr, data, nullptr, tree::amAddChildLast, false)) return {};
  } catch (const tree::EDataTreeError& e) {
    // Turned into the transfer's own error with a readable text, which `PasteFromOutside` shows to
    // the user.
    throw ETransferRecordError(std::string("The phrases offered are damaged: ") + e.what());
  }
  // A std::function, so that the lambda can call itself by name for the levels below.
  std::function<std::vector<TTransferItem>(PDataNode)> children = [&](PDataNode parent) {
    std::vector<TTransferItem> items;
    for (PDataNode node = scratch.GetFirstChild(parent); node; node = scratch.GetNextSibling(node)) {
      const auto record = records.find(node);
      if (record == records.end()) throw ETransferRecordError("The phrases offered are damaged: a node carries no phrase.");
      // The record can be moved out of the map because the walk comes to a node only once.
      TTransferItem item = std::move(record->second);
      item.Children = children(node);
      items.push_back(std::move(item));
    }
    return items;
  };
  // The walk starts below the root, whose own record is never looked up.
  return children(scratch.RootNode());
}

// Text from another program as one phrase: named after its beginning.
TTransferItem TextTransferItem(const std::u16string& text, int maxDescLength) {
  // Only the description is made with the length limit; the text goes in whole.
  TTransferItem item{"phrase", {}, {}};
  WriteXmlText(item.Values, "description", DroppedDescription(text, maxDescLength));
  WriteXmlText(item.Values, "text", text);
  return item;
}

}  // namespace

void TPhraseEditor::TellRefusedDrop(const TRefusedDrop& refused) {
  // Returns silently when nothing was refused, so a drop can call this at its end without testing
  // first.
  if (refused.Reason == TDropRefusal::None || !refused.Item) return;
  const std::u16string name = u"\"" + refused.Item->Description() + u"\"";
  std::u16string text;
  switch (refused.Reason) {
    case TDropRefusal::IntoItself:
      text = WText(3622, u"The folder %s cannot go into itself or one of its subfolders.");
      break;
    case TDropRefusal::ReadOnlyFile:
      text = WText(3623, u"The phrase file %s is read-only.");
      break;
    default:
      text = WText(3624, u"You may not change the folder %s.");
      break;
  }
  // The text may come from a translation, so a missing placeholder is allowed for and leaves the
  // text as it is. With a folder named Letters, %s becomes "Letters" in quotes.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
  ShowMessageBox(form_.Handle(), text + u"\n" + WText(3625, u"Nothing was moved or added."), WText(837, u"Information"),
                 MB_OK | MB_ICONINFORMATION);
}

TCustomQymFolder* TPhraseEditor::DraggedOutFolder() {
  // Gives a folder only with "-dragdrop" and while a drag from the tree is running. It goes by the
  // focused node, not by the selection.
  if (!options_.DragDrop || !treeDragging_) return nullptr;
  TCustomQymData* item = TPhraseTreeControl::ItemOf(tree_->FocusedNode());
  return item ? item->AsFolder() : nullptr;
}

void TPhraseEditor::InstallDrops() {
  tree_->SetDragMode(tree::dmAutomatic);
  OfferItemTransfer(*tree_);
  // `PhraseTreeDragOver`: every drag is taken; the drop decides.
  tree_->OnDragOver = [](tree::TBaseDataTree&, tree::TBaseDataTree*, tree::TShiftState, tree::TDragState,
                         tree::TPoint, tree::TDTDropMode, uint32_t&, bool& accept) { accept = true; };
  tree_->OnDragDrop = [this](tree::TBaseDataTree&, tree::TBaseDataTree* source, IDataObject* data,
                             const std::vector<uint16_t>& formats, tree::TShiftState shift, tree::TPoint,
                             uint32_t& effect, tree::TDTDropMode mode) {
    PhraseTreeDragDrop(source, data, formats, shift, effect, mode);
  };
  tree_->OnPaste = [this] {
    PasteItems();
    return true;
  };
  // A folder, phrase file or list dragged out of the tree (with
  // "-dragdrop") is also a phrase file named after it, written when a
  // target asks for it: a file manager receives the file, while the tree
  // and the phrase text take only the tree's own formats and text.
  tree_->OnGetUserClipboardFormats = [this](tree::TDataStringTree&, tree::TFormatEtcArray& formats) {
    if (!DraggedOutFolder()) return;
    formats.push_back({FileFormatId(L"FileGroupDescriptorW"), nullptr, tree::kAspectContent, -1, tree::kTymedHGlobal});
    // The contents are offered under index 0, the first file of the descriptor, and under -1,
    // because targets ask for a single file in either way.
    for (int32_t index : {0, -1})
      formats.push_back({FileFormatId(L"FileContents"), nullptr, tree::kAspectContent, index,
                         tree::kTymedIStream | tree::kTymedHGlobal});
  };
  tree_->OnRenderOLEData = [this](tree::TDataStringTree&, const FORMATETC& format, STGMEDIUM& medium,
                                  bool forClipboard, HRESULT& result) {
    // Files are handed out for a running drag only; a render for the clipboard leaves `result`
    // untouched, as the other early returns do.
    TCustomQymFolder* folder = forClipboard ? nullptr : DraggedOutFolder();
    if (!folder) return;
    std::string bytes;
    if (format.cfFormat == FileFormatId(L"FileGroupDescriptorW")) {
      bytes = dragdrop::MakeFileGroupDescriptor({DraggedFolderFileName(folder->Description())}, true);
    } else if (format.cfFormat == FileFormatId(L"FileContents")) {
      // A folder that cannot be written as a file hands out nothing.
      try {
        // Puts what is being typed into the item first, so that the written file has it.
        CommitFrame(false, false);
        TMemoryStream stream;
        SaveFolderToStream(*folder, stream);
        bytes = std::string(stream.View());
      } catch (const std::exception& e) {
        LogError(e, u" in GetDraggedFolderStream", 27);
        return;
      }
    } else {
      return;
    }
    // `tymed` is a set of bits: a target that takes both gets the stream.
    if (format.tymed & TYMED_ISTREAM) {
      IStream* stream = nullptr;
      // TRUE ties the memory to the stream, so it is freed with the stream's last release.
      if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return;
      ULONG written = 0;
      stream->Write(bytes.data(), ULONG(bytes.size()), &written);
      const LARGE_INTEGER start{};
      // Writing leaves the position at the end, where a target would read nothing; it goes back to
      // the start.
      stream->Seek(start, STREAM_SEEK_SET, nullptr);
      medium.tymed = TYMED_ISTREAM;
      // The reference goes over to the medium and is not released here; whoever releases the
      // medium ends it.
      medium.pstm = stream;
    } else if (HGLOBAL block = dragdrop::GlobalFromBytes(bytes)) {
      medium.tymed = TYMED_HGLOBAL;
      medium.hGlobal = block;
    } else {
      return;
    }
    // Reached only with a filled medium.
    result = S_OK;
  };
  // `ListTree`: a found item is dragged within the program (never to
  // another program) onto a folder, or beside an item, among those found.
  listTree_->SetDragMode(tree::dmAutomatic);
  listTree_->SetDragType(tree::dtVCL);
  listTree_->OnDragOver = tree_->OnDragOver;
  listTree_->OnDragDrop = [this](tree::TBaseDataTree&, tree::TBaseDataTree* source, IDataObject*,
                                 const std::vector<uint16_t>&, tree::TShiftState, tree::TPoint, uint32_t& effect,
                                 tree::TDTDropMode mode) {
    // Takes only what was dragged from the list itself; for any other source the drop does
    // nothing.
    if (source == listTree_) ListTreeDragDrop(effect, mode);
  };
  // This flag is how the other handlers tell the tree's own drag from one of another program, so
  // it must be true for the whole drag and cleared at its end.
  tree_->OnStartDrag = [this](tree::TBaseDataTree&) { treeDragging_ = true; };
  // The drag's loop took the button's release: the node it pressed shows
  // now, unless the drop chose another.
  tree_->OnEndDrag = [this](tree::TBaseDataTree&, int, int) {
    treeDragging_ = false;
    // `DropPhraseReference` clears this flag when the phrase went into the text; the frame then
    // stays with the phrase being edited instead of changing to the dragged one.
    if (!treePressed_) return;
    treePressed_ = false;
    ShowSelectedItem();
  };
}

void TPhraseEditor::InstallMemoDrop(TPhraseFrame& frame) {
  // Set up once: the handlers keep references to the first frame and its memo, which must live as
  // long as the drop target.
  if (memoDrop_) return;
  auto target = std::make_unique<dragdrop::TDropTextTarget>();
  target->DragTypes = dragdrop::TDragTypes{dragdrop::dtCopy};
  target->AutoScroll = false;
  // A phrase dragged from the tree carries the tree's own data, no text.
  memoTreeData_ = std::make_unique<dragdrop::TDataFormatAdapter>();
  memoTreeData_->SetDragDropComponent(target.get());
  memoTreeData_->SetDataFormatName("TDTDataFormat");
  memoTreeData_->SetEnabled(true);
  TUniMemo& memo = frame.Memo();
  // `DropTextTargetMemoDragOver`: the caret follows the drag point. Text
  // from other programs is taken with "-dragdrop" only.
  target->OnDragOver = [this, &memo, &frame](dragdrop::TCustomDropTarget&, dragdrop::TShiftState, POINT p,
                                             uint32_t& effect) {
    // The tree's own drag is taken even without "-dragdrop", but nothing goes into a phrase that
    // may not be written.
    if (!frame.MayWrite() || (!treeDragging_ && !options_.DragDrop)) {
      effect = kDropEffectNone;
      return;
    }
    if (p.x <= 0 || p.y <= 0) return;
    const LRESULT at = SendMessageW(memo.Handle(), EM_CHARFROMPOS, 0, MAKELPARAM(p.x, p.y));
    const WPARAM index = LOWORD(at);
    SendMessageW(memo.Handle(), EM_SETSEL, index, LPARAM(index));
    memo.SetFocus();
  };
  // `EditorMemoDrop`: a phrase from the tree goes in as a reference, text
  // from another program as it is; the source keeps what it offered.
  target->OnDrop = [this, &frame](dragdrop::TCustomDropTarget& sender, dragdrop::TShiftState, POINT, uint32_t& effect) {
    const auto& text = static_cast<dragdrop::TDropTextTarget&>(sender);
    const std::u16string unicode = text.WideText();
    TFrameDropOffer offer;
    offer.FromPhraseTree = treeDragging_;
    offer.Text = !unicode.empty();
    // The view is fixed to `cvPlain` because this target serves the plain memo only; the other
    // views have theirs in `InstallViewDrops`.
    switch (FrameDropOf(cvPlain, offer, options_.DragDrop, frame.MayWrite()).Action) {
      case TFrameDropAction::InsertReference:
        DropPhraseReference(frame);
        effect = kDropEffectNone;
        break;
      case TFrameDropAction::InsertText:
        frame.InsertText(unicode);
        // The text has been inserted, but a reported move would let the source delete its own, so
        // none is reported. A copy is reported as it is.
        if (effect == dragdrop::kDropEffectMove) effect = kDropEffectNone;
        break;
      default:
        effect = kDropEffectNone;
        break;
    }
  };
  target->Register(memo);
  memoDrop_ = std::move(target);
}

void TPhraseEditor::DropPhraseReference(TPhraseFrame& frame) {
  // The node pressed for the drag: the frame still shows the phrase being
  // edited, which takes the reference.
  treePressed_ = false;
  // The tree's focused node is taken as the dragged phrase; the drop's data is not read for it.
  TCustomQymData* dragged = TPhraseTreeControl::ItemOf(tree_->FocusedNode());
  TQymData* data = dragged ? dragged->AsData() : nullptr;
  // A phrase never refers to itself: its output would never end.
  if (data && !dragged->IsFile() && dragged != editedItem_) {
    // A reference names a phrase by its autotext, so a phrase without one is given one made from
    // its description and a random number. This changes the dragged phrase itself, not only the
    // text it is dropped on.
    if (data->Autotext().empty()) {
      std::mt19937 random{std::random_device{}()};
      // Both ends are included, so 99998 can come up as well as 0.
      std::uniform_int_distribution<int> below(0, 99998);
      data->SetAutotext(DraggedPhraseAutotext(dragged->Description(), DraggedPhraseNumber(below(random))));
    }
    // Read back instead of taken for granted: without an autotext there is nothing to refer to.
    if (!data->Autotext().empty()) frame.InsertReference(data->Autotext());
  }
  // The edited phrase's node is selected again.
  if (editedItem_) SelectItem(editedItem_);
}

void TPhraseEditor::InstallViewDrops(TPhraseFrame& frame) {
  // Set up once, and only with "-dragdrop". As with the memo, the handlers hold on to the frame
  // given first.
  if (!options_.DragDrop || viewDrop_) return;
  auto target = std::make_unique<dragdrop::TDropTextTarget>();
  target->DragTypes = dragdrop::TDragTypes{dragdrop::dtCopy};
  target->AutoScroll = false;
  // One target serves the three views registered at the end, which is why the handlers ask for the
  // view or the window at the time of the drop.
  target->MultiTarget = true;
  // The adapters add file lists and bitmaps to a target that otherwise reads text. They are
  // members because the drop handler reads them long after this method has ended.
  viewFiles_ = std::make_unique<dragdrop::TDataFormatAdapter>();
  viewFiles_->SetDragDropComponent(target.get());
  viewFiles_->SetDataFormatName("TFileDataFormat");
  viewFiles_->SetEnabled(true);
  viewBitmaps_ = std::make_unique<dragdrop::TDataFormatAdapter>();
  viewBitmaps_->SetDragDropComponent(target.get());
  viewBitmaps_->SetDataFormatName("TBitmapDataFormat");
  viewBitmaps_->SetEnabled(true);
  // Over the rich and HTML views the caret follows the drag point; the
  // views that take nothing show it.
  target->OnDragOver = [this, &frame](dragdrop::TCustomDropTarget& sender, dragdrop::TShiftState, POINT p,
                                      uint32_t& effect) {
    const TContentView view = frame.ViewIndex();
    if (treeDragging_ || !frame.MayWrite() || view == cvDocument || view == cvPlain) {
      effect = kDropEffectNone;
      return;
    }
    // A picture has no caret to move; the effect stays as offered, so the drop is still possible.
    if (view == cvPicture || p.x <= 0 || p.y <= 0) return;
    HWND edit = sender.Target();
    // The rich edit form of the message: it takes a pointer to the point and returns the whole
    // index, unlike the packed numbers of the plain memo in `InstallMemoDrop`.
    POINTL at{p.x, p.y};
    const LRESULT index = SendMessageW(edit, EM_CHARFROMPOS, 0, LPARAM(&at));
    SendMessageW(edit, EM_SETSEL, WPARAM(index), index);
    SetFocus(edit);
  };
  target->OnDrop = [this, &frame](dragdrop::TCustomDropTarget& sender, dragdrop::TShiftState, POINT, uint32_t& effect) {
    const auto& dropped = static_cast<dragdrop::TDropTextTarget&>(sender);
    const std::u16string unicode = dropped.WideText();
    TFrameDropOffer offer;
    offer.FromPhraseTree = treeDragging_;
    offer.Text = !unicode.empty();
    offer.Rtf = !dropped.RichText().empty();
    auto* bitmap = static_cast<dragdrop::TBitmapDataFormat*>(viewBitmaps_->DataFormat());
    offer.Bitmap = bitmap && bitmap->HasData();
    if (auto* files = static_cast<dragdrop::TFileDataFormat*>(viewFiles_->DataFormat()))
      for (int i = 0; i < files->FileList().Count(); ++i) offer.Files.push_back(files->FileList()[i]);
    // Everything on offer is collected first, because the choice depends on the view too: the same
    // data can be taken in one view and refused in another.
    const TFrameDrop drop = FrameDropOf(frame.ViewIndex(), offer, options_.DragDrop, frame.MayWrite());
    bool taken = true;
    switch (drop.Action) {
      case TFrameDropAction::InsertText:
        frame.InsertMacroText(unicode);
        break;
      case TFrameDropAction::InsertRtf:
        frame.InsertDroppedRtf(dropped.RichText());
        break;
      case TFrameDropAction::TakePictureFile: {
        taken = frame.TakeDroppedPictureFile(std::wstring(drop.File.begin(), drop.File.end()));
        break;
      }
      case TFrameDropAction::TakeBitmap: {
        // Relies on `FrameDropOf` choosing this action only when `offer.Bitmap` was set, which
        // also means that `bitmap` is not null.
        const std::optional<std::string> file = dragdrop::DibToBmpFile(bitmap->Dib());
        // A bitmap that cannot be converted counts as not taken, and the source is told so.
        taken = file && frame.TakeDroppedPicture(*file, L".bmp", L"");
        break;
      }
      default:
        taken = false;
        break;
    }
    // The source keeps what it offered.
    if (!taken || effect == dragdrop::kDropEffectMove) effect = kDropEffectNone;
  };
  target->Register(frame.RichMemo());
  target->Register(frame.PictureView());
  target->Register(frame.HtmlView());
  viewDrop_ = std::move(target);
}

void TPhraseEditor::PhraseTreeDragDrop(tree::TBaseDataTree* source, IDataObject* data,
                                       const std::vector<uint16_t>& formats, tree::TShiftState shift,
                                       uint32_t& effect, tree::TDTDropMode mode) {
  // `effect` comes in as what the source allows and goes out as what was done. It is saved before
  // the reset, since `OutsideDropEffect` still needs it.
  const uint32_t allowed = effect;
  effect = kDropEffectNone;
  TRefusedDrop refused;
  host_.EditorBusy(true);
  try {
    PDataNode node = tree_->DropTargetNode();
    // No spot means that no phrase file is open or the drop hit no node. The code below uses
    // `mainFile_` only with a spot, so it needs no test of its own.
    const std::optional<TDropSpot> spot =
        mode == tree::dmNowhere || !node || !mainFile_
            ? std::nullopt
            : DropSpotOf(PlaceOf(mode), TPhraseTreeControl::ItemOf(node), tree_->GetExpanded(node));
    const bool sameTree = source == tree_;
    const uint32_t byKeys =
        DropEffectByKeys(shift.Contains(tree::ssShift), shift.Contains(tree::ssCtrl), shift.Contains(tree::ssAlt),
                         sameTree);
    const TDropSpot at = spot ? *spot : TDropSpot{};
    // Becomes true when the tree's own selected items are to be moved. Data from outside is added
    // inside the loop, while the move waits until the loop has ended.
    bool collect = false;
    // Text and files from outside would be written into the folder too.
    const TRefusedDrop unwritable = DropRefusalOf(at.Folder, {});
    if (!spot) {
      // Nowhere to go: nothing happens.
    } else if (data) {
      effect = source ? byKeys : OutsideDropEffect(allowed);
      // The formats are tried in the order offered. `continue` passes on to the next one, and
      // `break` ends the search once a format has been dealt with, even if it was refused.
      for (uint16_t format : formats) {
        if (format == CF_UNICODETEXT && !treeDragging_) {
          if (!options_.DragDrop) continue;
          if (const std::optional<std::u16string> text = DroppedUnicodeText(data)) {
            if (unwritable.Reason != TDropRefusal::None)
              refused = unwritable;
            else
              AddDroppedText(*text, at.Folder, at.After);
          }
          break;
        }
        // The items move only when the data comes from this very tree. No effect is reported,
        // because `MoveDroppedItems` does the whole move and nothing is left for the source to do.
        if (format == tree::TreeGlobals().FormatTreeData) {
          collect = tree_->GetTreeFromDataObject(data) == tree_;
          effect = kDropEffectNone;
          break;
        }
        // During a drag from this tree any other format leads here too, text included, so its
        // items are moved and not added again as text.
        if (treeDragging_) {
          collect = true;
          effect = kDropEffectNone;
          break;
        }
        if (!options_.DragDrop) continue;
        // Asks for the file list whatever `format` is; if there is none, the next format gets its
        // turn.
        const std::vector<std::u16string> files = DroppedFileNames(data);
        if (files.empty()) continue;
        if (unwritable.Reason != TDropRefusal::None) {
          refused = unwritable;
          break;
        }
        for (const std::u16string& file : files) AddDroppedFile(file, at.Folder, at.After);
        break;
      }
    } else {
      // Without a data object the drag ran inside the program, so the selected items are meant.
      effect = byKeys;
      collect = true;
    }
    if (collect && unwritable.Reason != TDropRefusal::None) {
      refused = unwritable;
    } else if (collect) {
      // The folder's right to be written was checked before this, so the user is not asked about
      // options for a drop that is refused anyway.
      const std::vector<TCustomQymData*> items = CollectDraggedItems(at.Folder);
      // If the edited phrase is among the items, its typed text is stored before it moves.
      for (TCustomQymData* item : items)
        if (item == editedItem_) CommitFrame(false, true);
      // Taken last to first, they keep their order behind the item they
      // follow; a folder never goes into itself or below itself: such a
      // drop moves nothing.
      refused = MoveDroppedItems(items, *mainFile_, at.Folder, at.After);
      tree_->ClearSelection();
      // Moved items are selected again through their current nodes; an item without a node is
      // passed over.
      for (TCustomQymData* item : items)
        if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), true);
      ShowSelectedIn(*tree_);
      if (at.Folder->TreeNode()) tree_->SetExpanded(at.Folder->TreeNode(), true);
      UpdateActions();
    }
  } catch (const std::exception& e) {
    LogError(e, u" in PhraseTreeDragDrop", 27);
  } catch (...) {
    // Nothing may escape from here into the drag loop, and the busy state below must end in any
    // case, so unknown errors are caught too.
    LogError(std::runtime_error("Unknown error"), u" in PhraseTreeDragDrop", 27);
  }
  host_.EditorBusy(false);
  if (refused.Reason != TDropRefusal::None) effect = kDropEffectNone;
  // Told last, because the message box waits for the user and the editor should no longer be busy
  // by then.
  TellRefusedDrop(refused);
}

// The list's counterpart of `PhraseTreeDragDrop`: the source is known to be the list, so there are
// no formats to try, only items to move.
void TPhraseEditor::ListTreeDragDrop(uint32_t& effect, tree::TDTDropMode mode) {
  effect = kDropEffectNone;
  PDataNode node = listTree_->DropTargetNode();
  if (!mainFile_ || !node || mode == tree::dmNowhere) return;
  // A found item is not shown open: dropped on a folder it goes in first.
  const std::optional<TDropSpot> spot = DropSpotOf(PlaceOf(mode), TPhraseTreeControl::ItemOf(node), false);
  if (!spot) return;
  TRefusedDrop refused;
  std::vector<TCustomQymData*> items;
  host_.EditorBusy(true);
  try {
    // Checked before the items are collected, as collecting may ask the user a question.
    if (refused = DropRefusalOf(spot->Folder, {}); refused.Reason == TDropRefusal::None) {
      items = CollectDraggedItems(spot->Folder, *listTree_);
      for (TCustomQymData* item : items)
        if (item == editedItem_) CommitFrame(false, true);
      refused = MoveDroppedItems(items, *mainFile_, spot->Folder, spot->After);
    }
  } catch (const std::exception& e) {
    LogError(e, u" in ListTreeDragDrop", 27);
  }
  host_.EditorBusy(false);
  // A refused move leaves the effect at none; the move is reported only after this point.
  if (refused.Reason != TDropRefusal::None) {
    TellRefusedDrop(refused);
    return;
  }
  effect = dragdrop::kDropEffectMove;
  // The list shows the same items where they are now.
  listTree_->Invalidate();
  ShowSelectedIn(*listTree_);
  UpdateActions();
}

void TPhraseEditor::CutOrCopyItems(bool cut) {
  // Cut and copy work only in tree mode 0, and `PasteItems` has the same condition.
  if (treeMode_ != 0) return;
  if (cut)
    tree_->CutToClipboard();
  else
    tree_->CopyToClipboard();
  UpdateActions();
}

// Pastes in one of three ways: cut items of this tree are moved, copied ones are duplicated, and
// anything else on the clipboard goes to `PasteFromOutside`. The place is worked out as for a drop
// on the focused item.
void TPhraseEditor::PasteItems() {
  if (!mainFile_ || treeMode_ != 0) return;
  PDataNode focused = tree_->FocusedNode();
  const std::optional<TDropSpot> spot =
      DropSpotOf(TDropPlace::On, TPhraseTreeControl::ItemOf(focused), focused && tree_->GetExpanded(focused));
  if (!spot) return;
  const bool cut = tree_->TreeStates().Contains(tree::tsCutPending);
  // A pending cut or copy alone is not enough: another program may have filled the clipboard
  // since. The test below therefore also asks whether the data there still belongs to this tree.
  const bool own = cut || tree_->TreeStates().Contains(tree::tsCopyPending);
  dragdrop::TComPtr<IDataObject> clipboard;
  // Set to null, so that the tests below see an unreadable clipboard as none. A pending cut or
  // copy can still be pasted then, since it comes from the nodes.
  if (FAILED(OleGetClipboard(clipboard.Out()))) clipboard.Reset();
  // What this tree put on the clipboard is pasted from its own nodes; what
  // another program (or another run of this one) put there is read.
  if (!own || (clipboard && tree_->GetTreeFromDataObject(clipboard.Get()) != tree_)) {
    if (clipboard) PasteFromOutside(clipboard.Get(), *spot);
    return;
  }
  std::vector<TCustomQymData*> items;
  // Phrase files are left out, as they are when items are dragged.
  for (PDataNode node : tree_->GetSortedCutCopySet(true))
    if (TCustomQymData* item = TPhraseTreeControl::ItemOf(node); item && !item->IsFile()) items.push_back(item);
  // Comes before the copying, so that a copy of the edited phrase has the text just typed.
  CommitFrame(false, true);
  std::vector<TCustomQymData*> placed;
  TRefusedDrop refused;
  host_.EditorBusy(true);
  try {
    // A cut gives back the same items in their new place, while a copy collects the new ones;
    // `placed` holds whichever are to be selected below.
    if (cut) {
      refused = MoveDroppedItems(items, *mainFile_, spot->Folder, spot->After);
      if (refused.Reason == TDropRefusal::None) placed = items;
    } else if (refused = DropRefusalOf(spot->Folder, {}); refused.Reason != TDropRefusal::None) {
      // Nothing is copied into a folder that may not be written.
    } else {
      TMainFileUpdate update(*mainFile_);
      for (TCustomQymData* item : items)
        if (TCustomQymData* copy = CopyItem(item, spot->Folder, true)) placed.push_back(copy);
    }
  } catch (const std::exception& e) {
    LogError(e, u" pasting items", 27);
  }
  host_.EditorBusy(false);
  // Returns before `FinishPasteFrom`, so the cut or copy stays pending and can be pasted into
  // another folder.
  if (refused.Reason != TDropRefusal::None) {
    TellRefusedDrop(refused);
    return;
  }
  tree_->FinishPasteFrom(tree_);
  tree_->ClearSelection();
  for (TCustomQymData* item : placed)
    if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), true);
  if (spot->Folder->TreeNode()) tree_->SetExpanded(spot->Folder->TreeNode(), true);
  if (!placed.empty() && placed.front()->TreeNode()) tree_->SetFocusedNode(placed.front()->TreeNode());
  ShowSelectedIn(*tree_);
  UpdateActions();
}

void TPhraseEditor::PasteFromOutside(IDataObject* data, const TDropSpot& spot) {
  // Asked before the clipboard's content is read or the frame committed, so a refusal changes
  // nothing.
  if (const TRefusedDrop refused = DropRefusalOf(spot.Folder, {}); refused.Reason != TDropRefusal::None) {
    TellRefusedDrop(refused);
    return;
  }
  std::vector<TCustomQymData*> placed;
  std::u16string failure;
  bool typedText = false;
  CommitFrame(false, true);
  host_.EditorBusy(true);
  try {
    FORMATETC treeData{tree::TreeGlobals().FormatTreeData, nullptr, DVASPECT_CONTENT, -1,
                       TYMED_ISTREAM | TYMED_HGLOBAL};
    std::vector<TTransferItem> items;
    // The tree's format comes first because it carries whole items with their children; plain text
    // gives just one phrase and is read only without it.
    if (data->QueryGetData(&treeData) == S_OK) {
      items = TreeDataItems(data);
    } else if (const std::optional<std::u16string> text = DroppedUnicodeText(data); text && !text->empty()) {
      items.push_back(TextTransferItem(*text, settings_.MaxDescLength));
      typedText = true;
    }
    // The items have all been read by now, so damaged data raises before the first one is placed.
    // An empty clipboard text gives no item, and nothing is placed.
    if (!items.empty()) {
      TMainFileUpdate update(*mainFile_);
      placed = PlaceTransferredItems(items, *spot.Folder, spot.After);
    }
  } catch (const std::exception& e) {
    // Only remembered here and shown below, once the editor is no longer busy.
    failure = UTF8ToWideString(e.what());
  }
  host_.EditorBusy(false);
  if (!failure.empty()) {
    ShowMessageBox(form_.Handle(),
                   WText(3620, u"The clipboard's content cannot be pasted:") + u"\n" + failure + u"\n" +
                       WText(3621, u"Nothing was pasted."),
                   WText(837, u"Information"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Text the user pasted is the user's own, as text dropped is; phrases
  // made by someone else ask before their macros start anything.
  if (typedText)
    for (TCustomQymData* item : placed)
      if (item->IsPhrase()) host_.PhraseWrittenByUser(*static_cast<TQymPhrase*>(item));
  tree_->ClearSelection();
  for (TCustomQymData* item : placed)
    if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), true);
  if (spot.Folder->TreeNode()) tree_->SetExpanded(spot.Folder->TreeNode(), true);
  if (!placed.empty() && placed.front()->TreeNode()) tree_->SetFocusedNode(placed.front()->TreeNode());
  ShowSelectedIn(*tree_);
  UpdateActions();
}

// The usual source is the tree; a drop in the list of found items passes that list instead.
std::vector<TCustomQymData*> TPhraseEditor::CollectDraggedItems(TCustomQymFolder* target) {
  return CollectDraggedItems(target, *tree_);
}

std::vector<TCustomQymData*> TPhraseEditor::CollectDraggedItems(TCustomQymFolder* target, TPhraseTreeControl& from) {
  std::vector<TCustomQymData*> items;
  // Goes through the selected nodes in the tree's order. Items that may not be written and whole
  // phrase files are passed over without a message, so the result can be empty.
  for (PDataNode node = from.GetFirstSelected(); node; node = from.GetNextSelected(node)) {
    TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (!item || !item->IsWritable() || item->IsFile()) continue;
    const TQymData* data = item->AsData();
    // Whether question 13 is still enabled is looked up again for each such item, so a user who
    // switches it off at the first one is not asked for the rest.
    if (data && item->IsTriggerItem() && !data->MatchesFolderOptions(target) && IsOptionalDialogEnabled(13)) {
      // The item's own autotext options differ from what the folder hands
      // down: asked first; the items taken so far still move.
      TWin32CheckBoxDialogs dialogs(&form_);
      if (RunOptionalDialog(13, nullptr, dialogs, TranslatorText) != mrOk) break;
    }
    items.push_back(item);
  }
  return items;
}

// Chooses by the kind of file: folders, programs and plain files become a phrase that opens them,
// phrase files are imported, and Word documents become a document phrase. A folder or file that
// does not exist is passed over silently.
void TPhraseEditor::AddDroppedFile(const std::u16string& fileName, TCustomQymFolder* folder, TCustomQymData* after) {
  const TDroppedFile kind = DroppedFileKind(fileName);
  switch (kind) {
    case TDroppedFile::Folder:
      if (WideDirectoryExists(fileName))
        AddFilePhrase(fileName, FilePhraseText(TFileMacro::OpenFolder, fileName), folder, after);
      break;
    case TDroppedFile::Program:
    case TDroppedFile::File:
      if (WideFileExists(fileName))
        AddFilePhrase(fileName, FilePhraseText(FileMacroOf(kind, fileName), fileName), folder, after);
      break;
    case TDroppedFile::PhraseFile:
    case TDroppedFile::OtherPhrases:
      // `after` is not handed on: imported phrases go into the folder without a given neighbour.
      if (folder) exchange_->ImportDroppedFile(fileName, *folder);
      break;
    case TDroppedFile::WordDocument:
      if (folder) AddDocumentPhrase(fileName, *folder, after);
      break;
    default:
      // Other files are ignored.
      break;
  }
}

void TPhraseEditor::AddDocumentPhrase(const std::u16string& fileName, TCustomQymFolder& folder,
                                      TCustomQymData* after) {
  TOleDocumentEmbedder embedder;
  const TDocumentPhraseResult result = AddWordDocumentPhrase(fileName, folder, after, OwnerOf(folder), embedder);
  // Without a phrase the result holds the reason, which is told to the user; the selection stays
  // as it was.
  if (!result.Phrase) {
    TellDocumentRefused(form_.Handle(), result, fileName);
    return;
  }
  host_.PhraseWrittenByUser(*result.Phrase);
  SelectItem(result.Phrase);
  ShowSelectedItem();
}

// `text` is the finished phrase text, already made from the file's macro by the caller. Returns
// null without a folder or when no phrase could be inserted.
TCustomQymData* TPhraseEditor::AddFilePhrase(const std::u16string& fileName, const std::u16string& text,
                                             TCustomQymFolder* folder, TCustomQymData* after) {
  if (!folder) return nullptr;
  // The phrase is named after the file without its path: C:\Docs\plan.txt becomes plan.txt. Its
  // owner is the user of the phrase file that the folder belongs to, or empty without one.
  TQymPhrase* phrase = InsertTextPhrase(*folder, after, WideExtractFileName(fileName), OwnerOf(*folder), text);
  if (!phrase) return nullptr;
  // The user made it here: its macro starts what it names without asking.
  host_.PhraseWrittenByUser(*phrase);
  SelectItem(phrase);
  ShowSelectedItem();
  return phrase;
}

// Unlike `AddFilePhrase`, this does not select the new phrase; a caller that wants it shown uses
// the returned pointer, which is null when nothing was added.
TCustomQymData* TPhraseEditor::AddDroppedText(const std::u16string& text, TCustomQymFolder* folder,
                                              TCustomQymData* after, const std::u16string& rtf,
                                              const std::u16string& html) {
  if (!folder) return nullptr;
  TQymPhrase* phrase =
      InsertTextPhrase(*folder, after, DroppedDescription(text, settings_.MaxDescLength), OwnerOf(*folder), text);
  if (!phrase) return nullptr;
  // The formatted forms that came with the text.
  if (!rtf.empty() || !html.empty()) phrase->SetContent(text, rtf, html, nullptr, nullptr, u"", u"");
  // Comes after the formatted content is set, so the phrase is marked as the user's own in its
  // final form.
  host_.PhraseWrittenByUser(*phrase);
  return phrase;
}

}  // namespace qym
