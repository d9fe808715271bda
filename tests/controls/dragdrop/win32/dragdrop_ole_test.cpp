// The drag-and-drop set through its OLE interfaces, called directly as
// OLE, the clipboard and other programs call them.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <shldisp.h>

#include <cstring>
#include <fstream>

#include "controls/dragdrop/code_page_text.h"
#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/item_id_lists.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "support/win32/drag_windows.h"
#include "support/temp_folder.h"

namespace qym::dragdrop {
namespace {

using namespace std::string_literals;

// Plays the part of OLE within one process: most tests take a source's IDataObject, hand it to a
// target's IDropTarget and make the calls of a drag themselves. DragEnter comes before DragOver
// and Drop, and the effect variable carries the allowed effects in and the chosen one out, so it
// is filled again before each call. Fetch and Put stand for a target that reads from, or writes
// back to, a source without any drag. The tests that run Execute rely on no mouse button being
// down, so the drag ends at once.
FORMATETC Format(CLIPFORMAT cf, DWORD tymed = TYMED_HGLOBAL, LONG lindex = -1) {
  return FORMATETC{cf, nullptr, DVASPECT_CONTENT, lindex, tymed};
}

// The bytes a data object gives for a format; none when it refuses.
std::optional<std::string> Fetch(IDataObject* data, FORMATETC format) {
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
  std::string bytes;
  bool empty = false;
  // The result is kept rather than returned on the spot, so that the medium is released whether or
  // not its bytes could be read. A refused GetData and an unreadable medium both come out as
  // nullopt, which equals no string, not even an empty one.
  const bool read = ReadMediumBytes(medium, bytes, empty);
  ReleaseStgMedium(&medium);
  if (!read) return std::nullopt;
  return bytes;
}

// The UTF-16 units as they lie in memory, two bytes each, with no terminator added. Callers put
// the null into the literal and need its s suffix, since a plain literal would end at the first
// null: four letters and a space-separated emoji pair with the null make 7 units, so 14 bytes.
std::string Wide(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// Writes a block into a data object as a target does.
HRESULT Put(IDataObject* data, CLIPFORMAT cf, std::string_view bytes) {
  FORMATETC format = Format(cf);
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalFromBytes(bytes);
  // TRUE hands the medium to the data object, but only when SetData succeeds. After a failure the
  // block still belongs to the caller and is released here; releasing it after a success would
  // free it twice.
  const HRESULT hr = data->SetData(&format, &medium, TRUE);
  if (FAILED(hr)) ReleaseStgMedium(&medium);
  return hr;
}

// As a member, ole_ is built before SetUp and destroyed after the locals of the test body, so the
// interfaces a test holds are let go while it still exists. The fatal assertion in SetUp keeps the
// body from running when OLE did not start.
class OleDragDrop : public ::testing::Test {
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
  // DWORD(-1) sets every medium bit, as careless callers do. The source has to pick a medium it
  // can render instead of comparing the value with a single one.
  EXPECT_EQ(Fetch(data.Get(), Format(CF_UNICODETEXT, DWORD(-1))), Wide(u"\u00E9t\u00E9 \U0001F600\0"s));
  // The expected bytes go through WideToAnsi, so the check follows the system's code page, in
  // which the emoji may have no character of its own.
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
  // Only the last seven entries are compared, so formats listed ahead of them do no harm. Were
  // fewer than seven listed, std::min keeps the iterator from running before begin() and the
  // comparison fails on the length.
  EXPECT_EQ(tail, expected);
  TComPtr<IEnumFORMATETC> clone;
  ASSERT_EQ(formats->Clone(clone.Out()), S_OK);
  // The loop above ran the enumerator to its end, so a clone that copies the position has nothing
  // left to give; one that started afresh would return S_OK here.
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
  // Offering depends on the format alone, rendering on the content. A target therefore cannot take
  // S_OK from QueryGetData as a promise that GetData will succeed.
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
}

TEST_F(OleDragDrop, FormatsSetIntoASourceReadBackAndGoAtTheNextDrag) {
  TDropTextSource source;
  source.SetText("x");
  TComPtr<IDataObject> data(source.DataObject());
  const CLIPFORMAT own = CLIPFORMAT(RegisterClipboardFormatA("Quillorymatic Test Raw"));
  ASSERT_EQ(Put(data.Get(), own, "first"), S_OK);
  // A second block under the same format replaces the first; it is neither appended nor kept
  // beside it.
  ASSERT_EQ(Put(data.Get(), own, "second"), S_OK);
  EXPECT_EQ(Fetch(data.Get(), Format(own)), "second");
  // The shell's feedback lands in the feedback data format.
  ASSERT_EQ(Put(data.Get(), CLIPFORMAT(RegisterClipboardFormatA("Performed DropEffect")), "\x02\0\0\0"s), S_OK);
  // The block is a little-endian DWORD, so 02 00 00 00 reads as 2, DROPEFFECT_MOVE. The s suffix
  // on the literal keeps the zero bytes, giving the four bytes a DWORD needs.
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
  // Three blocks went in but only two calls came out: the performed effect is just stored, and it
  // is the paste notice that runs OnPaste. The first notice says 1 (copy) and asks for no
  // deletion; the second says 2 (move) with a performed effect of 2 already stored, and asks the
  // source to delete.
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
  // The text is copied inside the handler because the target drops its data once Drop is over; the
  // check after the drop expects UnicodeText() to be empty again.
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
  // DragEnter has narrowed effect to COPY, so the source's full set is put back, as OLE does for
  // each call.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(drop->DragOver(MK_LBUTTON, site.Inside(), &effect), S_OK);
  // The key state is 0 because a drop happens when the button has been let go.
  ASSERT_EQ(drop->Drop(data.Get(), 0, site.Inside(), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(seen, u"dropped");
  EXPECT_EQ(target.UnicodeText(), u"");
  EXPECT_EQ(target.Target(), nullptr);
  // No drag loop ran that could return an effect to the source. It knows the outcome only because
  // the target wrote it into the data object.
  EXPECT_EQ(source.GetPerformedDropEffect(), int32_t(DROPEFFECT_COPY));
}

TEST_F(OleDragDrop, AnOptimizedMoveIsReportedAsACopy) {
  TTargetWindow site;
  TDropTextTarget target;
  // With MOVE the only effect on both sides, the COPY expected below cannot come from the usual
  // choice between effects; it has to come from OptimizedMove.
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
  // In an optimized move the target moves the data itself. A source that saw MOVE would go on to
  // delete its original, so both the returned effect and the one written back say COPY.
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
  // The site covers 100 to 300 on both axes, so the point 5, 5 lies outside it. DragEnter still
  // returns S_OK, and the target simply has no current window.
  EXPECT_EQ(target.Target(), nullptr);
  ASSERT_EQ(drop->DragLeave(), S_OK);
  // Image and scrolling are settings of the target, not state of one drag. A drag that found no
  // site must leave both on, or every later drag would lack them.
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
  // DragEnter refuses through the effect and still returns S_OK, whereas DragOver and Drop on the
  // refused data return errors of their own. The handler must not run in any of these calls, hence
  // the count of 0.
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
  // Three switches are set for the transfer to leave this thread: the target's AllowAsyncTransfer,
  // the source's own, and SetAsyncMode on the data object, which is how any OLE program would ask
  // for it.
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
  // Drop can return while the worker still reads, so the captured values are looked at only after
  // OnEndAsyncTransfer has set ended. Messages are dispatched during the wait, for up to ten
  // seconds, because calls between threads may need this one to answer.
  EXPECT_TRUE(test::PumpUntil([&] { return ended; }, 10000));
  EXPECT_EQ(seen, u"later");
  EXPECT_NE(dropThread, GetCurrentThreadId());
  // One entry means OnAfterDrop ran exactly once, although Execute was never called: the end of
  // the transfer alone brings the source its result.
  EXPECT_EQ(results, std::vector<TDragResult>{drDropCopy});
  // Starting from TRUE makes the check fail if InOperation leaves the variable untouched.
  BOOL inOperation = TRUE;
  async->InOperation(&inOperation);
  EXPECT_FALSE(inOperation);
}

TEST_F(OleDragDrop, AComponentGoneLeavesItsObjectAnsweringNoData) {
  TComPtr<IDataObject> data;
  {
    TDropTextSource source;
    source.SetText("short-lived");
    // The reference held in data outlives the block, so the COM object stays while the component
    // behind it is destroyed. It must then fail cleanly instead of reaching into the component;
    // which error it returns is left open.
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
  // Having just been written, the memory stream stands at its end, 10 bytes in. Without a return
  // to the start the copy would give 0 bytes.
  TComPtr<IStream> stream(TFixedStreamAdapter::Create(std::move(memory)));
  TComPtr<IStream> copy;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, copy.Out()), S_OK);
  ULARGE_INTEGER all{}, read{}, written{};
  // The largest possible count asks for everything there is, so the copy has to stop at the end of
  // the stream and report 10, not the count.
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
    // The object lives on the stack, so the counts are constants: no balance of AddRef and Release
    // may ever lead it to delete itself.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
      // A request for 100 bytes at the start gives 4 and moves at_ to 4; the next one gives 0 and
      // still returns S_OK. A reader has to stop at a count of 0, since no error code will tell
      // it.
      const ULONG n = std::min<ULONG>(count, ULONG(4 - at_));
      std::memcpy(buffer, "abc\0" + at_, n);
      at_ += n;
      if (read) *read = n;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Rewinds whatever position is asked for, which is enough for readers that go back to the
    // start before reading.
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
      // The size is a claim only. A reader that trusted it would hand on 96 bytes that were never
      // filled.
      stat->cbSize.QuadPart = 100;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

   private:
    // Stays between 0 and 4. Read never takes more than 4 - at_, which is unsigned and would wrap
    // to a huge count if at_ passed 4.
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
  // The first reading moved the stream on, so this second one finds bytes only by seeking back. It
  // keeps the null that the text format above leaves out.
  ASSERT_TRUE(ReadMediumBytes(medium, bytes, empty));
  EXPECT_EQ(bytes, "abc\0"s);
}


TEST_F(OleDragDrop, ADragOnAThreadOfItsOwnEndsThereAndReports) {
  TDropTextSource source;
  source.SetText("x");
  TDragResult result = drUnknown;
  DWORD afterDropThread = 0;
  // Runs on the drag's own thread and writes this test's locals. They are read only after InDrag()
  // has turned false.
  source.OnAfterDrop = [&](TCustomDropSource&, TDragResult r, bool) {
    result = r;
    afterDropThread = GetCurrentThreadId();
  };
  EXPECT_EQ(source.Execute(true), drAsync);
  // No button is down: the drag ends at once, on its own thread.
  EXPECT_TRUE(test::PumpUntil([&] { return !source.InDrag(); }, 10000));
  EXPECT_EQ(result, drCancel);
  EXPECT_NE(afterDropThread, GetCurrentThreadId());
  EXPECT_EQ(source.Execute(), drCancel) << "a new drag may start afterwards";
}

TEST_F(OleDragDrop, TheDropSourceAnswersTheDragLoop) {
  TDropTextSource source;
  source.SetText("x");
  std::vector<TDragType> drops;
  source.OnDrop = [&](TCustomDropSource&, TDragType type, bool&) { drops.push_back(type); };
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDropSource> drop;
  // The drop source is reached by asking the data object for it, so one COM identity serves both
  // ends of the drag loop.
  ASSERT_EQ(data->QueryInterface(IID_IDropSource, drop.OutVoid()), S_OK);
  EXPECT_EQ(drop->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  // The last GiveFeedback sets the effect that a release of the button will act on. Escape up and
  // button down goes on, Escape down cancels even with the button held, and button up drops with
  // that effect.
  EXPECT_EQ(drop->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
  EXPECT_EQ(drop->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(drop->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  // A target answering MOVE to a copy-only source: the drop is cancelled.
  EXPECT_EQ(drop->GiveFeedback(DROPEFFECT_MOVE), DRAGDROP_S_USEDEFAULTCURSORS);
  EXPECT_EQ(drop->QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
  // One entry, from the accepted COPY. Neither the Escape nor the MOVE that the source does not
  // allow reached the handler.
  EXPECT_EQ(drops, std::vector<TDragType>{dtCopy});
  // A handler may veto the drop, or set the cursor itself.
  source.OnDrop = [](TCustomDropSource&, TDragType, bool& go) { go = false; };
  drop->GiveFeedback(DROPEFFECT_COPY);
  EXPECT_EQ(drop->QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
  source.OnFeedback = [](TCustomDropSource&, uint32_t, bool& useDefault) { useDefault = false; };
  // S_OK instead of DRAGDROP_S_USEDEFAULTCURSORS tells OLE to leave the cursor as the handler set
  // it.
  EXPECT_EQ(drop->GiveFeedback(DROPEFFECT_COPY), S_OK);
  // No image without an image list.
  source.SetShowImage(true);
  EXPECT_FALSE(source.ShowImage());
}

TEST_F(OleDragDrop, ADragStartedInsideADragIsRefused) {
  TDropTextSource source;
  source.SetText("x");
  std::string refused;
  // The loop asks the source first; with the button up it drops at once.
  source.OnFeedback = [](TCustomDropSource&, uint32_t, bool&) {};
  source.OnDrop = [&](TCustomDropSource& s, TDragType, bool& go) {
    // Set before the inner call, so the outer drag ends as cancelled whatever that call does. The
    // exception is caught within the handler because the caller is OLE's drag loop, which C++
    // exceptions must not cross.
    go = false;
    try {
      s.Execute();
    } catch (const EDragDropError& e) {
      refused = e.what();
    }
  };
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDropSource> drop;
  ASSERT_EQ(data->QueryInterface(IID_IDropSource, drop.OutVoid()), S_OK);
  drop->GiveFeedback(DROPEFFECT_COPY);
  EXPECT_EQ(source.Execute(), drCancel);
  EXPECT_EQ(refused, "A drag and drop operation is already in progress");
}

TEST_F(OleDragDrop, TheTargetScrollsTheWindowUnderARestingCursorUpToItsEnd) {
  test::TDragWindow site(L"scrolling", RECT{100, 100, 400, 400});
  SetWindowLongW(site.Handle(), GWL_STYLE, GetWindowLongW(site.Handle(), GWL_STYLE) | WS_VSCROLL);
  // A style changed after creation shows in the frame only once SWP_FRAMECHANGED makes the window
  // compute it anew; the other flags leave place, size and order alone.
  SetWindowPos(site.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 100;
  info.nPage = 10;
  // Three lines below the top, so a scroll of one line a step can take effect exactly three times:
  // 3, 2, 1, 0. That is where the expected count comes from.
  info.nPos = 3;
  SetScrollInfo(site.Handle(), SB_VERT, &info, TRUE);
  TDropTextTarget target;
  target.Register(site.Handle());
  TDropTextSource source;
  source.SetText("x");
  TComPtr<IDataObject> data(source.DataObject());
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  // Just inside the top edge, within twice a scroll bar's height; the
  // cursor rests there (each step checks that it moves slowly).
  POINT top{150, 2};
  ClientToScreen(site.Handle(), &top);
  // The real cursor is moved as well, since the speed check looks at the cursor and not only at
  // the point passed to DragOver.
  SetCursorPos(top.x, top.y);
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, POINTL{top.x, top.y}, &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY | DROPEFFECT_SCROLL));
  // OLE calls DragOver again and again while the cursor rests.
  test::PumpUntil(
      [&] {
        DWORD e = DROPEFFECT_COPY;
        drop->DragOver(MK_LBUTTON, POINTL{top.x, top.y}, &e);
        return GetScrollPos(site.Handle(), SB_VERT) == 0 && site.VerticalScrolls() >= 3;
      },
      5000);
  // A condition that never holds turns this into a plain wait of 300 ms, in which a scroll message
  // too many would still arrive and be counted.
  test::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(GetScrollPos(site.Handle(), SB_VERT), 0);
  EXPECT_EQ(site.VerticalScrolls(), 3) << "one line a step, and none past the top";
  EXPECT_EQ(site.HorizontalScrolls(), 0);
  // In the middle nothing scrolls.
  POINT middle{150, 150};
  ClientToScreen(site.Handle(), &middle);
  DWORD e = DROPEFFECT_COPY;
  drop->DragOver(MK_LBUTTON, POINTL{middle.x, middle.y}, &e);
  EXPECT_EQ(e, DWORD(DROPEFFECT_COPY));
  ASSERT_EQ(drop->DragLeave(), S_OK);
}

TEST_F(OleDragDrop, PasteReadsTheClipboardWithItsPreferredEffect) {
  TDropTextTarget target;
  std::vector<std::pair<std::u16string, uint32_t>> drops;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t& effect) {
    drops.emplace_back(target.UnicodeText(), effect);
  };
  TDropTextSource source;
  source.SetUnicodeText(u"pasted \u00E9");
  ASSERT_TRUE(source.CopyToClipboard());
  EXPECT_TRUE(target.CanPasteFromClipboard());
  // The target was never registered for a window; pasting needs none and goes through the same
  // OnDrop as a drop.
  EXPECT_EQ(target.PasteFromClipboard(), uint32_t(DROPEFFECT_COPY));
  // Nothing the target takes: OnDrop with no effect.
  TDropBMPSource pictures;
  HDC screen = GetDC(nullptr);
  // The bitmap is made for the screen's device context to get the screen's colour format; a fresh
  // memory context would give a monochrome one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  pictures.SetBitmap(bitmap);
  // The handle is gone before the copy to the clipboard, so the source may not depend on it once
  // SetBitmap has returned.
  DeleteObject(bitmap);
  ASSERT_TRUE(pictures.CopyToClipboard());
  EXPECT_FALSE(target.CanPasteFromClipboard());
  EXPECT_EQ(target.PasteFromClipboard(), 0u);
  EXPECT_EQ(drops, (std::vector<std::pair<std::u16string, uint32_t>>{{u"pasted \u00E9", DROPEFFECT_COPY},
                                                                      {u"", 0}}));
}

// A target that reads the contents of dropped virtual files.
class TStreamTarget : public TCustomDropMultiTarget {
 public:
  TStreamTarget() : streams_(std::make_unique<TDataStreamDataFormat>(this)) {}
  // ShutDown runs here because streams_ is destroyed right after this body and before the base
  // class, which must not use the format any more by then.
  ~TStreamTarget() override { ShutDown(); }
  TDataStreamDataFormat& Streams() { return *streams_; }

 private:
  std::unique_ptr<TDataStreamDataFormat> streams_;
};

std::vector<std::pair<std::u16string, std::string>> DropInto(TStreamTarget& target, IDataObject* data, HWND site) {
  std::vector<std::pair<std::u16string, std::string>> files;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) {
    for (int i = 0; i < target.Streams().Streams().Count(); ++i)
      files.emplace_back(target.Streams().Streams().Items(i).name, target.Streams().Streams().Items(i).bytes);
  };
  target.Register(site);
  RECT r{};
  GetWindowRect(site, &r);
  const POINTL inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  TComPtr<IDropTarget> drop(target.DropTargetObject());
  DWORD effect = DROPEFFECT_COPY;
  // As in a real drag, Drop follows only when DragEnter accepted the data with some effect. A
  // refusal leaves the list empty, which the callers' comparisons then show.
  if (drop->DragEnter(data, MK_LBUTTON, inside, &effect) == S_OK && effect) drop->Drop(data, 0, inside, &effect);
  return files;
}

TEST_F(OleDragDrop, AVirtualFileIsMadeWhenATargetAsksForItsContents) {
  TDropEmptySource source;
  TDataFormatAdapter adapter;
  adapter.SetDragDropComponent(&source);
  adapter.SetDataFormatName("TVirtualFileStreamDataFormat");
  adapter.SetEnabled(true);
  // The cast holds only because the name set above selects this very class; a change to one needs
  // the same change to the other.
  auto& files = static_cast<TVirtualFileStreamDataFormat&>(*adapter.DataFormat());
  files.FileNames().Add(u"Phrasen: \u00DCbersicht \U0001F600.qym");
  files.FileNames().Add(u"second.qym");
  std::vector<int> asked;
  // Called for each request for contents and not when the names are added, so asked records
  // exactly when a target wanted which file.
  files.SetOnGetStream([&](TFileContentsStreamOnDemandClipboardFormat&, int index) {
    asked.push_back(index);
    auto stream = std::make_unique<TMemoryStream>();
    const std::string bytes = "contents of file " + std::to_string(index);
    stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    return stream;
  });
  TComPtr<IDataObject> data(source.DataObject());
  // The shell asks for the whole with lindex -1: file 0.
  EXPECT_EQ(Fetch(data.Get(), Format(CLIPFORMAT(RegisterClipboardFormatA("FileContents")), TYMED_ISTREAM, -1)),
            "contents of file 0");
  test::TDragWindow site(L"files", RECT{100, 100, 300, 300});
  TStreamTarget target;
  const auto dropped = DropInto(target, data.Get(), site.Handle());
  EXPECT_EQ(dropped, (std::vector<std::pair<std::u16string, std::string>>{
                         {u"Phrasen_ \u00DCbersicht \U0001F600.qym", "contents of file 0"},
                         {u"second.qym", "contents of file 1"}}));
  // The first 0 is the direct fetch with lindex -1, the 0 and 1 after it are the drop. File 0 is
  // made twice, so contents are not kept between requests, and DragEnter alone asks for none.
  EXPECT_EQ(asked, (std::vector<int>{0, 0, 1}));
}

TEST_F(OleDragDrop, TextIsAlsoTheVirtualFileTextScrap) {
  TDropTextSource source;
  source.SetText("scrap text");
  TComPtr<IDataObject> data(source.DataObject());
  test::TDragWindow site(L"files", RECT{100, 100, 300, 300});
  TStreamTarget target;
  const auto dropped = DropInto(target, data.Get(), site.Handle());
  EXPECT_EQ(dropped,
            (std::vector<std::pair<std::u16string, std::string>>{{u"Text scrap.txt", "scrap text"s + '\0'}}));
}

TEST_F(OleDragDrop, FilesTravelAsShellItemListsToo) {
  testing_support::TempFolder folder;
  for (const char16_t* name : {u"one.txt", u"zwei \u00E4.txt"})
    std::ofstream(folder.Native() / std::filesystem::path(name)) << "x";
  const std::vector<std::u16string> names{folder.File(u"one.txt"), folder.File(u"zwei \u00E4.txt")};
  std::vector<std::string> lists;
  ASSERT_TRUE(FileNamesToItemIdLists(names, lists, SystemShellItemIds()));
  // Two files give three lists: the folder's own comes first, then one for each file relative to
  // it.
  ASSERT_EQ(lists.size(), 3u);
  std::vector<std::string> read;
  ASSERT_TRUE(ReadItemIdArray(WriteItemIdArray(lists), read));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ItemIdListFileName(read, i, SystemShellItemIds()), names[size_t(i)]) << i;
  // A file source offers the lists; a target of file names reads them.
  TDropEmptySource source;
  TDataFormatAdapter adapter;
  adapter.SetDragDropComponent(&source);
  adapter.SetDataFormatName("TFileDataFormat");
  adapter.SetEnabled(true);
  SetListNames(static_cast<TFileDataFormat*>(adapter.DataFormat())->FileList(), names);
  TComPtr<IDataObject> data(source.DataObject());
  const auto block = Fetch(data.Get(), Format(CLIPFORMAT(RegisterClipboardFormatA("Shell IDList Array"))));
  ASSERT_TRUE(block);
  TPIDLClipboardFormat pidl;
  ASSERT_TRUE(pidl.ReadBlock(*block));
  TFileDataFormat files(nullptr);
  ASSERT_TRUE(files.Assign(pidl));
  EXPECT_EQ(ListNames(files.FileList()), names);
  // And CF_HDROP for the system's own reader.
  STGMEDIUM medium{};
  FORMATETC hdrop = Format(CF_HDROP);
  ASSERT_EQ(data->GetData(&hdrop, &medium), S_OK);
  wchar_t second[MAX_PATH] = {};
  // The index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
  EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFF, nullptr, 0), 2u);
  DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 1, second, MAX_PATH);
  // The HDROP is the medium's own memory, so the name is copied out before this and the handle is
  // not used after it.
  ReleaseStgMedium(&medium);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(second)), names[1]);
}

TEST_F(OleDragDrop, AMetafileDropFillsTheMetafileDataFormat) {
  HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(recorder, 0, 0, 40, 30);
  HENHMETAFILE metafile = CloseEnhMetaFile(recorder);
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard owns the metafile from here on, so the test neither deletes it nor reads from it
  // again; its size was taken beforehand for that reason.
  SetClipboardData(CF_ENHMETAFILE, metafile);
  CloseClipboard();
  TComPtr<IDataObject> clipboard;
  ASSERT_EQ(OleGetClipboard(clipboard.Out()), S_OK);
  TMetaFileDataFormat pictures(nullptr);
  ASSERT_TRUE(pictures.GetData(clipboard.Get()));
  EXPECT_EQ(pictures.Bits().size(), size);
  // In an enhanced metafile header the signature follows two 4-byte fields and two 16-byte
  // rectangles, so it stands at 8 + 32 = 40.
  EXPECT_EQ(pictures.Bits().substr(40, 4), " EMF");
}

// A data object that offers nothing and notes what it was asked.
class TAskedDataObject : public IDataObject {
 public:
  std::vector<DWORD> asked;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QueryOwnInterface(static_cast<IDataObject*>(this), riid, object, {&IID_IDataObject});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    asked.push_back(format->tymed);
    // Refusing the medium rather than answering S_OK makes the caller go on to its next one, so
    // asked ends up holding its whole sequence.
    return DV_E_TYMED;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

TEST_F(OleDragDrop, AFormatAsksForEachOfItsMediaLowestFirst) {
  TAskedDataObject data;
  TTextClipboardFormat text;
  EXPECT_FALSE(text.HasValidFormats(&data));
  // Each query carries a single medium bit, 1 and then 4, not both joined as 5. A data object that
  // compares tymed for equality can therefore still say yes.
  EXPECT_EQ(data.asked, (std::vector<DWORD>{TYMED_HGLOBAL, TYMED_ISTREAM}));
  TFileContentsStreamClipboardFormat contents;
  data.asked.clear();
  EXPECT_FALSE(contents.HasValidFormats(&data));
  EXPECT_EQ(data.asked, (std::vector<DWORD>{TYMED_ISTREAM, TYMED_ISTORAGE}));
}

TEST_F(OleDragDrop, AStorageBecomesAStreamOfItsCompoundFile) {
  TComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Out()), S_OK);
  TComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                         storage.Out()),
            S_OK);
  TComPtr<IStream> inner;
  ASSERT_EQ(storage->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                  inner.Out()),
            S_OK);
  inner->Write("phrase file", 11, nullptr);
  // The stream is released before the commit, so the storage holds the finished contents with no
  // writer still open on it.
  inner.Reset();
  storage->Commit(STGC_DEFAULT);
  STGMEDIUM medium{};
  medium.tymed = TYMED_ISTORAGE;
  // A borrowed pointer: storage keeps the reference, so the medium is not passed to
  // ReleaseStgMedium.
  medium.pstg = storage.Get();
  std::string read;
  bool empty = false;
  ASSERT_TRUE(ReadMediumBytes(medium, read, empty));
  ASSERT_GE(read.size(), 512u);
  EXPECT_EQ(read.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s);
  // Eleven bytes fit within one of the file's small sectors, so the text lies in one piece and a
  // plain search finds it.
  EXPECT_NE(read.find("phrase file"), std::string::npos);
}

}  // namespace
}  // namespace qym::dragdrop
