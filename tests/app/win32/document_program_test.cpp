// Word-processor documents embedded into phrases by the real program under
// Wine, with the system's OLE and a document server of the test's own
// (tests/support/win32/document_server.h) registered in the test's prefix
// for the word processor's class and ".doc"/".docx".
//
// "quillorymatic.exe -embfile=letter.docx" makes a phrase named after the
// file that holds the object its server made: the saved phrase file keeps
// the object's storage, of the server's class, with the document in it.
//
// A document that cannot be embedded adds nothing and a box says why: no
// program for its class on the computer, a file its program cannot read,
// a file whose class is no word processor's (which no program reads), a
// file larger than a phrase file keeps (which no program reads either).
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "paste_harness.h"
#include "services/base64.h"
#include "support/win32/document_server.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;

std::string U8(const std::wstring& s) { return Utf8Of(s); }

// The text of the first message box the process shows, answered with OK;
// empty when none came.
std::wstring AnswerBox(DWORD process) {
  HWND box = nullptr;
  PumpUntil(
      [&] {
        const std::vector<HWND> shown = VisibleWindowsOf(L"#32770", process);
        box = shown.empty() ? nullptr : shown.front();
        return box != nullptr;
      },
      kWait);
  if (!box) return {};
  std::wstring text;
  for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child && text.empty();
       child = FindWindowExW(box, child, L"Static", nullptr))
    text = TextOf(child);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait);
  return text;
}

// The stored name of the first phrase document the saved phrase file
// names ("olepath"); empty when none.
std::u16string OlePathOf(const std::string& xml) {
  const size_t open = xml.find("<olepath>");
  if (open == std::string::npos) return {};
  const size_t from = open + 9, to = xml.find("</olepath>", from);
  if (to == std::string::npos) return {};
  std::string base64;
  for (char c : xml.substr(from, to - from))
    if (c != '\r' && c != '\n') base64 += c;
  std::string name;
  if (!TryDecodeBase64(base64, name)) return {};
  return UTF8ToWideString(name);
}

TEST(DocumentProgram, EmbfileWithADocumentMakesAPhraseHoldingItsObject) {
  TRegisteredDocumentServer server;
  ASSERT_TRUE(server.Registered()) << server.Describe();
  UserSettingsFile settings("");
  ASSERT_TRUE(settings.Written());
  CreateDirectoryW(L"C:\\qym", nullptr);
  const std::wstring document = L"C:\\qym\\letter.docx";
  const std::string bytes = TestDocumentBytes("Dear reader, these lines came from a document.");
  ASSERT_TRUE(WriteFileBytes(document, bytes));
  ForgetDocumentServerLoads();

  ProgramOnDocument program(PhraseFileXml({{u"xmainq", u"main phrase"}}), L"qym document main.qyb",
                            L"\"-embfile=" + document + L"\"");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  EXPECT_TRUE(PumpUntil([&] { return program.Log().find("Phrase added: letter.docx") != std::string::npos; }, kWait))
      << program.Log();
  EXPECT_TRUE(VisibleWindowsOf(L"#32770", program.ProcessId()).empty()) << "no box for a document that embeds";
  EXPECT_NE(DocumentServerLoads().find("letter.docx"), std::string::npos) << "the server read the document";
  const std::wstring mainFile = program.File();
  ASSERT_TRUE(program.Close());

  const std::string saved = ProgramFileXml(mainFile);
  EXPECT_NE(saved.find("<description>" + Base64Utf8(u"letter.docx") + "</description>"), std::string::npos) << saved;
  const std::u16string olePath = OlePathOf(saved);
  ASSERT_FALSE(olePath.empty()) << "the phrase holds no document\n" << saved;
  EXPECT_EQ(olePath.substr(olePath.size() - 4), u".stg") << WideStringToUTF8(olePath);
  CLSID clsid{};
  const std::string stored = DocumentInStorage(ProgramFileEntry(mainFile, olePath), clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, kTestDocumentClass)) << "the object is of the document's class";
  EXPECT_EQ(stored, bytes) << "the object holds the document";
  EXPECT_NE(saved.find(Base64Utf8(u"main phrase")), std::string::npos) << saved;
  DeleteFileW(document.c_str());
}

TEST(DocumentProgram, ADocumentThatCannotBeEmbeddedAddsNothingAndABoxSaysWhy) {
  UserSettingsFile settings("");
  ASSERT_TRUE(settings.Written());
  CreateDirectoryW(L"C:\\qym", nullptr);
  const std::wstring big = L"C:\\qym\\huge.docx";
  {
    // 257 MB, more than a phrase file keeps of one document; never read.
    HANDLE file = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = LONGLONG(257) << 20;
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(sized);
  }
  const struct {
    const wchar_t* name;
    std::string bytes;
    const wchar_t* progId;  // the server's registration; none: not registered
    const wchar_t* said;
  } cases[] = {
      {L"unserved.docx", TestDocumentBytes("no program for it"), nullptr,
       L"No program on this computer can embed the document \"C:\\qym\\unserved.docx\"."},
      {L"damaged.doc", "PK\3\4 not a document at all", L"Word.Document.12",
       L"The document \"C:\\qym\\damaged.doc\" could not be read: it is damaged"},
      {L"sheet.docx", TestDocumentBytes("a sheet"), L"Qym.Sheet.1",
       L"not a word-processor document (its program: qym.sheet.1)"},
      {L"huge.docx", {}, L"Word.Document.12", L"is too large to be kept in a phrase"},
  };
  ForgetDocumentServerLoads();
  ProgramOnDocument program(PhraseFileXml({{u"xmainq", u"main phrase"}}), L"qym refused document main.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const std::wstring mainFile = program.File();
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.name));
    const std::wstring path = std::wstring(L"C:\\qym\\") + c.name;
    if (!c.bytes.empty()) ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    std::optional<TRegisteredDocumentServer> server;
    if (c.progId) {
      server.emplace(c.progId);
      ASSERT_TRUE(server->Registered()) << server->Describe();
    }
    Process second(BinDir() + L"quillorymatic.exe", L"\"-embfile=" + path + L"\"");
    ASSERT_TRUE(second.Started());
    const std::wstring said = AnswerBox(program.ProcessId());
    EXPECT_NE(said.find(c.said), std::wstring::npos) << "the box: " << U8(said) << "\n" << program.Log();
    EXPECT_NE(said.find(L"Nothing was moved or added."), std::wstring::npos) << U8(said);
    EXPECT_TRUE(second.WaitForExit(kWait));
  }
  ASSERT_TRUE(program.Close());
  // A file whose class is no word processor's reaches no program, nor does
  // one larger than a phrase keeps.
  const std::string loads = DocumentServerLoads();
  EXPECT_EQ(loads.find("sheet.docx"), std::string::npos) << loads;
  EXPECT_EQ(loads.find("huge.docx"), std::string::npos) << loads;
  EXPECT_NE(loads.find("damaged.doc"), std::string::npos) << "the damaged one is its server's to judge\n" << loads;
  const std::string saved = ProgramFileXml(mainFile);
  EXPECT_EQ(saved.find("<olepath>"), std::string::npos) << saved;
  for (const auto& c : cases) {
    EXPECT_EQ(saved.find(Base64Utf8(std::u16string(c.name, c.name + wcslen(c.name)))), std::string::npos)
        << U8(c.name) << "\n" << saved;
    DeleteFileW((std::wstring(L"C:\\qym\\") + c.name).c_str());
  }
}

}  // namespace
}  // namespace qym::test
