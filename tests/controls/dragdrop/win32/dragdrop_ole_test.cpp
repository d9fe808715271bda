// The drag-and-drop set through its OLE interfaces, called directly as
// OLE, the clipboard and other programs call them.
#include <gtest/gtest.h>

#include <windows.h>

#include <shldisp.h>

#include <cstring>

#include "controls/dragdrop/code_page_text.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "dragdrop_wine_support.h"

namespace qym::dragdrop {
namespace {

using namespace std::string_literals;

FORMATETC Format(CLIPFORMAT cf, DWORD tymed = TYMED_HGLOBAL, LONG lindex = -1) {
  return FORMATETC{cf, nullptr, DVASPECT_CONTENT, lindex, tymed};
}

// The bytes a data object gives for a format; none when it refuses.
std::optional<std::string> Fetch(IDataObject* data, FORMATETC format) {
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
  std::string bytes;
  bool empty = false;
  const bool read = ReadMediumBytes(medium, bytes, empty);
  ReleaseStgMedium(&medium);
  if (!read) return std::nullopt;
  return bytes;
}

std::string Wide(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// Writes a block into a data object as a target does.
HRESULT Put(IDataObject* data, CLIPFORMAT cf, std::string_view bytes) {
  FORMATETC format = Format(cf);
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalFromBytes(bytes);
  const HRESULT hr = data->SetData(&format, &medium, TRUE);
  if (FAILED(hr)) ReleaseStgMedium(&medium);
  return hr;
}

class OleDragDrop : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ole_.Initialized()); }
  TDragDropOle ole_;
};

TEST_F(OleDragDrop, ASourceRendersItsTextInEveryMediumItOffers) {
  TDropTextSource source;
  source.SetUnicodeText(u"\u00E9t\u00E9 \U0001F600");
  TComPtr<IDataObject> data(source.DataObject());
  EXPECT_EQ(Fetch(data.Get(), Format(CF_UNICODETEXT)), Wide(u"\u00E9t\u00E9 \U0001F600\0"s));
  // A stream when streams are asked for explicitly, read from its start.
  EXPECT_EQ(Fetch(data.Get(), Format(CF_UNICODETEXT, TYMED_ISTREAM)), Wide(u"\u00E9t\u00E9 \U0001F600\0"s));
  EXPECT_EQ(Fetch(data.Get(), Format(CF_UNICODETEXT, DWORD(-1))), Wide(u"\u00E9t\u00E9 \U0001F600\0"s));
  EXPECT_EQ(Fetch(data.Get(), Format(CF_TEXT)), WideToAnsi(u"\u00E9t\u00E9 \U0001F600") + "\0"s);
  FORMATETC gdi = Format(CF_UNICODETEXT, TYMED_GDI);
  EXPECT_EQ(data->QueryGetData(&gdi), DV_E_FORMATETC);

  // The formats it lists: what has data, each once.
  TComPtr<IEnumFORMATETC> formats;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.Out()), S_OK);
  std::vector<CLIPFORMAT> listed;
  FORMATETC f{};
  ULONG fetched = 0;
  while (formats->Next(1, &f, &fetched) == S_OK) listed.push_back(f.cfFormat);
  const std::vector<CLIPFORMAT> expected{CLIPFORMAT(RegisterClipboardFormatA("Rich Text Format")), CF_UNICODETEXT,
                                         CF_TEXT, CLIPFORMAT(RegisterClipboardFormatA("HTML Format")),
                                         CLIPFORMAT(RegisterClipboardFormatA("FileGroupDescriptorW")),
                                         CLIPFORMAT(RegisterClipboardFormatA("FileGroupDescriptor")),
                                         CLIPFORMAT(RegisterClipboardFormatA("FileContents"))};
  // The locale, CSV, OEM text and the shell's drag-loop state come first
  // when they have data; here the text is UTF-16 only.
  std::vector<CLIPFORMAT> tail(listed.end() - std::min(listed.size(), expected.size()), listed.end());
  EXPECT_EQ(tail, expected);
  TComPtr<IEnumFORMATETC> clone;
  ASSERT_EQ(formats->Clone(clone.Out()), S_OK);
  EXPECT_EQ(clone->Next(1, &f, &fetched), S_FALSE) << "the clone starts where the enumerator stands";
  formats->Reset();
  EXPECT_EQ(formats->Skip(ULONG(listed.size()) + 3), S_FALSE);
}

TEST_F(OleDragDrop, AnEmptyTextIsOfferedButNotRendered) {
  TDropTextSource source;
  TComPtr<IDataObject> data(source.DataObject());
  FORMATETC text = Format(CF_TEXT);
  EXPECT_EQ(data->QueryGetData(&text), S_OK);
  STGMEDIUM medium{};
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
}

TEST_F(OleDragDrop, FormatsSetIntoASourceReadBackAndGoAtTheNextDrag) {
  TDropTextSource source;
  source.SetText("x");
  TComPtr<IDataObject> data(source.DataObject());
  const CLIPFORMAT own = CLIPFORMAT(RegisterClipboardFormatA("Quillorymatic Test Raw"));
  ASSERT_EQ(Put(data.Get(), own, "first"), S_OK);
  ASSERT_EQ(Put(data.Get(), own, "second"), S_OK);
  EXPECT_EQ(Fetch(data.Get(), Format(own)), "second");
  // The shell's feedback lands in the feedback data format.
  ASSERT_EQ(Put(data.Get(), CLIPFORMAT(RegisterClipboardFormatA("Performed DropEffect")), "\x02\0\0\0"s), S_OK);
  EXPECT_EQ(source.GetPerformedDropEffect(), 2);
  // A drag with no button down ends at once; the raw format is gone.
  EXPECT_EQ(source.Execute(), drCancel);
  FORMATETC raw = Format(own);
  EXPECT_EQ(data->QueryGetData(&raw), DV_E_FORMATETC);
  EXPECT_EQ(source.GetPerformedDropEffect(), 0) << "a drag no target answered leaves 0";
}

TEST_F(OleDragDrop, PasteSucceededTellsTheSource) {
  TDropTextSource source;
  source.SetText("x");
  std::vector<std::pair<TDragResult, bool>> pastes;
  source.OnPaste = [&](TCustomDropSource&, TDragResult action, bool deleteOnPaste) {
    pastes.emplace_back(action, deleteOnPaste);
  };
  TComPtr<IDataObject> data(source.DataObject());
  const CLIPFORMAT performed = CLIPFORMAT(RegisterClipboardFormatA("Performed DropEffect"));
  const CLIPFORMAT paste = CLIPFORMAT(RegisterClipboardFormatA("Paste Succeeded"));
  ASSERT_EQ(Put(data.Get(), paste, "\x01\0\0\0"s), S_OK);
  ASSERT_EQ(Put(data.Get(), performed, "\x02\0\0\0"s), S_OK);
  ASSERT_EQ(Put(data.Get(), paste, "\x02\0\0\0"s), S_OK);
  EXPECT_EQ(pastes, (std::vector<std::pair<TDragResult, bool>>{{drDropCopy, false}, {drDropMove, true}}));
}

// A target with a window of its own for the drags of the direct calls.
struct TTargetWindow {
  test::TDragWindow window{L"target", RECT{100, 100, 300, 300}};
  POINTL Inside() const {
    const POINT p = window.Centre();
    return {p.x, p.y};
  }
};

TEST_F(OleDragDrop, ATargetReadsTheDropWritesTheEffectBackAndForgetsTheData) {
  TTargetWindow site;
  TDropTextTarget target;
  target.Register(site.window.Handle());
  std::u16string seen;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) { seen = target.UnicodeText(); };
  TDropTextSource source;
  source.SetUnicodeText(u"dropped");
  source.DragTypes = TDragTypes{dtCopy, dtMove};
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, site.Inside(), &effect), S_OK);
  // A text target takes copy and link: the keys ask MOVE, the fallback COPY.
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(target.Target(), site.window.Handle());
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(drop->DragOver(MK_LBUTTON, site.Inside(), &effect), S_OK);
  ASSERT_EQ(drop->Drop(data.Get(), 0, site.Inside(), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(seen, u"dropped");
  EXPECT_EQ(target.UnicodeText(), u"");
  EXPECT_EQ(target.Target(), nullptr);
  EXPECT_EQ(source.GetPerformedDropEffect(), int32_t(DROPEFFECT_COPY));
}

TEST_F(OleDragDrop, AnOptimizedMoveIsReportedAsACopy) {
  TTargetWindow site;
  TDropTextTarget target;
  target.DragTypes = TDragTypes{dtMove};
  target.OptimizedMove = true;
  target.Register(site.window.Handle());
  TDropTextSource source;
  source.SetText("moved");
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  DWORD effect = DROPEFFECT_MOVE;
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, site.Inside(), &effect), S_OK);
  effect = DROPEFFECT_MOVE;
  ASSERT_EQ(drop->Drop(data.Get(), 0, site.Inside(), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(source.GetPerformedDropEffect(), int32_t(DROPEFFECT_COPY));
}

TEST_F(OleDragDrop, ADragOverNoSiteSwitchesNothingOffForLaterDrags) {
  TTargetWindow site;
  TDropTextTarget target;
  target.Register(site.window.Handle());
  TDropTextSource source;
  source.SetText("x");
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  DWORD effect = DROPEFFECT_COPY;
  // OLE can call the target with a point outside every site (the window
  // moved, or a site was unregistered meanwhile).
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, POINTL{5, 5}, &effect), S_OK);
  EXPECT_EQ(target.Target(), nullptr);
  ASSERT_EQ(drop->DragLeave(), S_OK);
  EXPECT_TRUE(target.ShowImage());
  EXPECT_TRUE(target.AutoScroll);
}

TEST_F(OleDragDrop, DataWithoutTextIsRefused) {
  TTargetWindow site;
  TDropTextTarget target;
  target.Register(site.window.Handle());
  int drops = 0;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) { ++drops; };
  TDropBMPSource pictures;
  TComPtr<IDataObject> data(pictures.DataObject());
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, site.Inside(), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(drop->DragOver(MK_LBUTTON, site.Inside(), &effect), DV_E_CLIPFORMAT);
  EXPECT_EQ(drop->Drop(data.Get(), 0, site.Inside(), &effect), E_UNEXPECTED);
  EXPECT_EQ(drops, 0);
}

TEST_F(OleDragDrop, ATransferOnAWorkerThreadEndsTheSourcesOperation) {
  TTargetWindow site;
  TDropTextTarget target;
  target.AllowAsyncTransfer = true;
  target.Register(site.window.Handle());
  std::u16string seen;
  DWORD dropThread = 0;
  bool ended = false;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) {
    seen = target.UnicodeText();
    dropThread = GetCurrentThreadId();
  };
  target.OnEndAsyncTransfer = [&](TCustomDropTarget&) { ended = true; };
  TDropTextSource source;
  source.SetUnicodeText(u"later");
  source.SetAllowAsyncTransfer(true);
  std::vector<TDragResult> results;
  source.OnAfterDrop = [&](TCustomDropSource&, TDragResult r, bool) { results.push_back(r); };
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDataObjectAsyncCapability> async;
  const IID asyncOperation = {0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};
  ASSERT_EQ(data->QueryInterface(asyncOperation, async.OutVoid()), S_OK);
  ASSERT_EQ(async->SetAsyncMode(TRUE), S_OK);
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, site.Inside(), &effect), S_OK);
  ASSERT_EQ(drop->Drop(data.Get(), 0, site.Inside(), &effect), S_OK);
  EXPECT_TRUE(test::PumpUntil([&] { return ended; }, 10000));
  EXPECT_EQ(seen, u"later");
  EXPECT_NE(dropThread, GetCurrentThreadId());
  EXPECT_EQ(results, std::vector<TDragResult>{drDropCopy});
  BOOL inOperation = TRUE;
  async->InOperation(&inOperation);
  EXPECT_FALSE(inOperation);
}

TEST_F(OleDragDrop, AComponentGoneLeavesItsObjectAnsweringNoData) {
  TComPtr<IDataObject> data;
  {
    TDropTextSource source;
    source.SetText("short-lived");
    data = TComPtr<IDataObject>(source.DataObject());
  }
  FORMATETC text = Format(CF_TEXT);
  STGMEDIUM medium{};
  EXPECT_TRUE(FAILED(data->GetData(&text, &medium)));
  EXPECT_TRUE(FAILED(data->QueryGetData(&text)));
}

TEST_F(OleDragDrop, TheStreamAdapterCopiesTheWholeStreamFromItsEnd) {
  auto memory = std::make_unique<TMemoryStream>();
  memory->WriteBuffer("0123456789", 10);
  TComPtr<IStream> stream(TFixedStreamAdapter::Create(std::move(memory)));
  TComPtr<IStream> copy;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, copy.Out()), S_OK);
  ULARGE_INTEGER all{}, read{}, written{};
  all.QuadPart = ULONGLONG(-1);
  ASSERT_EQ(stream->CopyTo(copy.Get(), all, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 10u);
  EXPECT_EQ(written.QuadPart, 10u);
  // A reader that never seeks reads from the start.
  char buffer[4] = {};
  ULONG got = 0;
  TComPtr<IStream> again(TFixedStreamAdapter::Create([] {
    auto m = std::make_unique<TMemoryStream>();
    m->WriteBuffer("xyz", 3);
    return m;
  }()));
  ASSERT_EQ(again->Read(buffer, 3, &got), S_OK);
  EXPECT_EQ(std::string(buffer, got), "xyz");
}

TEST_F(OleDragDrop, AShortStreamGivesTheBytesItHas) {
  // A stream that claims 100 bytes and holds 4.
  class TShortStream : public IStream {
   public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
      const ULONG n = std::min<ULONG>(count, ULONG(4 - at_));
      std::memcpy(buffer, "abc\0" + at_, n);
      at_ += n;
      if (read) *read = n;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
      at_ = 0;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
      *stat = {};
      stat->cbSize.QuadPart = 100;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

   private:
    size_t at_ = 0;
  } shortStream;
  STGMEDIUM medium{};
  medium.tymed = TYMED_ISTREAM;
  medium.pstm = &shortStream;
  TTextClipboardFormat format;
  ASSERT_TRUE(format.DoGetData(nullptr, medium));
  EXPECT_EQ(format.Text(), "abc");
  std::string bytes;
  bool empty = false;
  ASSERT_TRUE(ReadMediumBytes(medium, bytes, empty));
  EXPECT_EQ(bytes, "abc\0"s);
}

}  // namespace
}  // namespace qym::dragdrop
