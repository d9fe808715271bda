// The mail macro in the program itself (quillorymatic.exe with its own
// default settings), typed at in Wine's notepad with real X keyboard
// events. With Simple MAPI (the default "MailMode") the mail reaches a
// mail server of the test on the loopback address through the test's own
// Simple MAPI provider (mapi32.dll beside a copy of the program, loaded
// through a Wine DLL override the test sets), and Python's email parser
// reads back the recipients, subject, body and attachments as the phrase
// wrote them, sent at once or through the send dialog; with "MailMode" 0
// the "mailto:" handler the test registers gets the encoded link, with and
// without "UTFMail"; without Simple MAPI, or with a line break in a
// recipient list, the macro fails with its message and leaves nothing of
// itself in the document.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "notepad_program.h"
#include "paste_harness.h"
#include "support/mail_server_process.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

using testing_support::TMailServerProcess;

constexpr DWORD kWait = 20000;

bool XKeys(const std::wstring& keys) { return StartUnixTool(L"xdotool", L"key --delay 40 " + keys); }

// A Wine DLL override of the program's for as long as the object lives:
// "native" loads the DLL beside the program, "" none at all.
class DllOverrideScope {
 public:
  DllOverrideScope(const wchar_t* dll, const std::wstring& order) : dll_(dll) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS)
      return;
    set_ = RegSetValueExW(key_, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(order.c_str()),
                          DWORD((order.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~DllOverrideScope() {
    if (!key_) return;
    RegDeleteValueW(key_, dll_);
    RegCloseKey(key_);
  }
  bool Set() const { return set_; }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\quillorymatic.exe\\DllOverrides";
  const wchar_t* dll_;
  HKEY key_ = nullptr;
  bool set_ = false;
};

// Every text of a window and its children.
std::wstring AllTexts(HWND window) {
  std::wstring texts = TextOf(window) + L"|";
  EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        *reinterpret_cast<std::wstring*>(out) += TextOf(child) + L"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// A visible top-level window whose texts hold `text`.
HWND WaitForWindowSaying(const std::wstring& text, DWORD ms) {
  struct Search {
    const std::wstring* text;
    HWND found = nullptr;
  } search{&text};
  PumpUntil(
      [&] {
        EnumWindows(
            [](HWND window, LPARAM s) -> BOOL {
              auto* search = reinterpret_cast<Search*>(s);
              if (IsWindowVisible(window) && AllTexts(window).find(*search->text) != std::wstring::npos) {
                search->found = window;
                return FALSE;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      ms);
  return search.found;
}

class MailInTheProgram : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasXdotool() || !HasUnixTool(L"sh")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    ForgetTrustedPhrases();
  }
  void Start(const std::u16string& autotext, const std::u16string& text) {
    notepad_ = std::make_unique<Notepad>();
    ASSERT_TRUE(notepad_->Ready()) << "notepad did not start";
    HarnessOptions options;
    options.program = true;
    options.besideProgram = {L"mail_stand_in\\mapi32.dll"};
    program_ = StartExpander({{autotext, text}}, options);
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(notepad_->Activate()) << "notepad did not come to the front";
  }
  // Types the autotext mid-sentence and allows the phrase, which comes
  // from a file not made here, to send mail.
  void TypeAndAllow(const std::wstring& autotext) {
    ASSERT_TRUE(XType(L"see " + autotext + L" "));
    ASSERT_NE(WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass"), nullptr)
        << notepad_->Describe() << "\n" << program_->Log();
    ASSERT_TRUE(XKeys(L"alt+a"));
  }
  // What the user typed is all that stays: nothing of the macro.
  void ExpectOnlyTheTypedText() {
    const bool typed = PumpUntil(
        [&] {
          const std::u16string text = notepad_->Contents();
          return text == u"see " || text == u"see  ";
        },
        kWait);
    EXPECT_TRUE(typed) << notepad_->Describe();
  }
  void TearDown() override {
    program_.reset();
    notepad_.reset();
  }

  EnvironmentScope environment_;
  std::unique_ptr<Notepad> notepad_;
  std::unique_ptr<Expander> program_;
};

std::string Hex(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) h += std::string{kHex[c >> 4], kHex[c & 15]};
  return h;
}

// The attachments of the mail phrases, written by the test.
constexpr char kFirstBytes[] = "Anhang \xC3\xA4\r\n\x01\x02\xFF" "binary\x00" "end";
const std::string kFirstFile(kFirstBytes, sizeof kFirstBytes - 1);
const std::string kSecondFile = "second file";

// A phrase's mail by Simple MAPI: one mail reaches the server with the
// subject, body and attachments as the phrase gave them; a hidden copy
// goes to its recipient without being named in the mail.
struct SimpleMapiCase {
  const char* name;
  const char16_t* phrase;
  const char* envelope;  // the recipients the server was given
  std::string parsed;    // what Python's email parser reads
};
void PrintTo(const SimpleMapiCase& c, std::ostream* os) { *os << c.name; }

class SimpleMapiMail : public MailInTheProgram, public testing::WithParamInterface<SimpleMapiCase> {};

TEST_P(SimpleMapiMail, ReachesTheMailServer) {
  TMailServerProcess server;
  ASSERT_TRUE(server.Started()) << server.Describe();
  CreateDirectoryW(L"C:\\qym", nullptr);
  ASSERT_TRUE(WriteFileBytes(L"C:\\qym\\a.txt", kFirstFile));
  ASSERT_TRUE(WriteFileBytes(L"C:\\qym\\b.txt", kSecondFile));
  const DllOverrideScope standIn(L"mapi32", L"native");
  ASSERT_TRUE(standIn.Set());
  environment_.Set(L"QYM_TEST_SMTP_PORT", std::to_wstring(server.Port()));
  Start(u"qml", GetParam().phrase);
  if (IsSkipped() || HasFatalFailure()) return;
  TypeAndAllow(L"qml");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil([&] { return server.Mails() >= 1; }, kWait)) << server.Describe() << "\n" << program_->Log();
  ExpectOnlyTheTypedText();
  EXPECT_EQ(server.Mails(), 1);
  EXPECT_EQ(server.Envelope(1), std::string("MAIL FROM quillorymatic@localhost\n") + GetParam().envelope);

  const auto parsed = RunUnixScript(
      "/usr/bin/python3 - '" + server.UnixMailPath(1) + "' <<'EOF'\n"
      "import sys, email, email.policy\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
      "body = m.get_body(preferencelist=('plain',)).get_content()\n"
      "atts = list(m.iter_attachments())\n"
      "for h in ('To', 'Cc', 'Bcc', 'Subject', 'X-Mapi-Flags'): print(h + '=' + str(m[h]))\n"
      "print('body=' + body.strip())\n"
      "for a in atts: print('file=' + a.get_filename() + ' ' + a.get_content().hex())\n"
      "EOF\n",
      kWait);
  ASSERT_TRUE(parsed && parsed->exitCode == 0) << (parsed ? parsed->errors : "python did not run");
  EXPECT_EQ(parsed->output, GetParam().parsed);
  DeleteFileW(L"C:\\qym\\a.txt");
  DeleteFileW(L"C:\\qym\\b.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Mails, SimpleMapiMail,
    testing::Values(
        SimpleMapiCase{"SentAtOnce",
                       u"{#mail -to a@example.test -subject Gr\u00fc\u00dfe -body Hallo Welt -attach C:\\qym\\a.txt -send}",
                       "RCPT TO a@example.test\n",
                       "To=a@example.test\nCc=None\nBcc=None\nSubject=Gr\xC3\xBC\xC3\x9F" "e\nX-Mapi-Flags=0\n"
                       "body=Hallo Welt\nfile=a.txt " + Hex(kFirstFile) + "\n"},
        // Without "-send" the mail program's send dialog is asked for.
        SimpleMapiCase{"ThroughTheSendDialog",
                       u"{#mail -to a@example.test, b@example.test -cc c@example.test -bcc hidden@example.test "
                       u"-subject Zwei Dateien -body Text -attach C:\\qym\\a.txt|C:\\qym\\b.txt}",
                       "RCPT TO a@example.test\nRCPT TO b@example.test\nRCPT TO c@example.test\n"
                       "RCPT TO hidden@example.test\n",
                       "To=a@example.test, b@example.test\nCc=c@example.test\nBcc=None\nSubject=Zwei Dateien\n"
                       "X-Mapi-Flags=11\nbody=Text\nfile=a.txt " + Hex(kFirstFile) + "\nfile=b.txt " +
                           Hex(kSecondFile) + "\n"}),
    [](const testing::TestParamInfo<SimpleMapiCase>& info) { return std::string(info.param.name); });

// With "MailMode" 0 the handler registered for "mailto:" links (web mail
// and mail programs alike) gets the phrase's mail as an encoded link: what
// would end or split it written as "%" codes, and the characters beyond
// ASCII as they are or, with "UTFMail", as the codes of their UTF-8 bytes.
struct LinkCase {
  const char* name;
  const char* settings;
  const char* subject;  // as the link writes it
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class MailLink : public MailInTheProgram, public testing::WithParamInterface<LinkCase> {};

TEST_P(MailLink, TheMailtoHandlerGetsTheEncodedLink) {
  UserSettingsFile settings(GetParam().settings);
  ASSERT_TRUE(settings.Written());
  const std::wstring record = OwnTempFile(L"qym mailto");
  DeleteFileW(record.c_str());
  environment_.Set(L"QYM_START_RECORD", record);
  constexpr const wchar_t* kKey = L"Software\\Classes\\mailto\\shell\\open\\command";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  wchar_t before[1024] = {};
  DWORD size = sizeof before;
  const bool hadBefore =
      RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(before), &size) == ERROR_SUCCESS;
  const std::wstring command = L"\"" + BinDir() + L"start_recorder.exe\" \"%1\"";
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 DWORD((command.size() + 1) * sizeof(wchar_t)));
  struct Restore {
    HKEY key;
    bool had;
    const wchar_t* value;
    ~Restore() {
      if (had) RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                              DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
      else RegDeleteValueW(key, nullptr);
      RegCloseKey(key);
    }
  } restore{key, hadBefore, before};

  Start(u"qmt", u"{#mail -to a@example.test -cc b@example.test -subject Gr\u00fc\u00dfe & #1? -body Hallo Welt}");
  if (IsSkipped() || HasFatalFailure()) return;
  TypeAndAllow(L"qmt");
  if (HasFatalFailure()) return;
  const std::string expected = std::string("mailto:a@example.test?cc=b@example.test&subject=") +
                               GetParam().subject + "&body=Hallo%20Welt";
  EXPECT_TRUE(PumpUntil([&] { return ReadFileBytes(record).find(expected) != std::string::npos; }, kWait))
      << ReadFileBytes(record) << "\n" << program_->Log();
  ExpectOnlyTheTypedText();
  DeleteFileW(record.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MailLink,
    testing::Values(LinkCase{"Unicode", "[Expert]\r\nMailMode=0\r\n", "Gr\xC3\xBC\xC3\x9F" "e%20%26%20%231%3F"},
                    LinkCase{"Utf8", "[Expert]\r\nMailMode=0\r\nUTFMail=1\r\n",
                             "Gr%C3%BC%C3%9Fe%20%26%20%231%3F"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A line break in a recipient list would add a recipient and a header of
// its own: the mail is refused with a message that names the option, before
// anything is asked or sent, and the mail server gets nothing.
TEST_F(MailInTheProgram, ALineBreakInARecipientRefusesTheMail) {
  TMailServerProcess server;
  ASSERT_TRUE(server.Started()) << server.Describe();
  const DllOverrideScope standIn(L"mapi32", L"native");
  ASSERT_TRUE(standIn.Set());
  environment_.Set(L"QYM_TEST_SMTP_PORT", std::to_wstring(server.Port()));
  Start(u"qmb", u"{#mail -to a@example.test\r\nBcc: evil1@example.test -subject Hi -body Text -send}");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(XType(L"see qmb "));
  const HWND box = WaitForWindowSaying(L"holds a line break", kWait);
  ASSERT_NE(box, nullptr) << notepad_->Describe() << "\n" << program_->Log();
  const ULONGLONG shown = GetTickCount64();
  EXPECT_NE(AllTexts(box).find(L"\"-to\""), std::wstring::npos) << AllTexts(box);
  PauseAsAUserReading(shown);
  ASSERT_TRUE(XKeys(L"Return"));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait));
  ExpectOnlyTheTypedText();
  EXPECT_EQ(server.Mails(), 0) << server.Envelope(1);
}

// Without Simple MAPI on the machine the mail fails with a message that
// says so, and nothing of the macro reaches the document.
TEST_F(MailInTheProgram, WithoutSimpleMapiTheMacroFailsWithItsMessage) {
  const DllOverrideScope none(L"mapi32", L"");
  ASSERT_TRUE(none.Set());
  Start(u"qmn", u"{#mail -to a@example.test -subject Hi -send}");
  if (IsSkipped() || HasFatalFailure()) return;
  TypeAndAllow(L"qmn");
  if (HasFatalFailure()) return;
  const HWND box = WaitForWindowSaying(L"Simple MAPI", kWait);
  ASSERT_NE(box, nullptr) << notepad_->Describe() << "\n" << program_->Log();
  PauseAsAUserReading(GetTickCount64());
  ASSERT_TRUE(XKeys(L"Return"));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait));
  ExpectOnlyTheTypedText();
}

// A visible notepad of another process than `except`'s.
HWND OtherNotepad(DWORD except) {
  struct Search {
    DWORD except;
    HWND found = nullptr;
  } search{except};
  EnumWindows(
      [](HWND window, LPARAM s) -> BOOL {
        auto* search = reinterpret_cast<Search*>(s);
        wchar_t name[32] = {};
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (GetClassNameW(window, name, 32) && wcscmp(name, L"Notepad") == 0 && IsWindowVisible(window) &&
            process != search->except) {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The mail program shows its send window in a process of its own, and the
// macro waits for it (up to 30 s): what the user types into that window
// gets there at once, not once the wait is over.
TEST_F(MailInTheProgram, WhatTheUserTypesIntoTheMailProgramsSendWindowArrivesAtOnce) {
  TMailServerProcess server;
  ASSERT_TRUE(server.Started()) << server.Describe();
  const DllOverrideScope standIn(L"mapi32", L"native");
  ASSERT_TRUE(standIn.Set());
  environment_.Set(L"QYM_TEST_SMTP_PORT", std::to_wstring(server.Port()));
  environment_.Set(L"QYM_TEST_MAIL_WINDOW", L"notepad.exe");
  Start(u"qml", u"{#mail -to a@example.test -subject Hi -body Text}");
  if (IsSkipped() || HasFatalFailure()) return;
  TypeAndAllow(L"qml");
  if (HasFatalFailure()) return;
  DWORD typedInto = 0;
  GetWindowThreadProcessId(notepad_->Window(), &typedInto);
  HWND send = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (send = OtherNotepad(typedInto)) != nullptr; }, kWait))
      << "no send window came\n" << program_->Log();
  const HWND edit = FindWindowExW(send, nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(SettleInFront(send)) << KeyboardReport();
  ASSERT_TRUE(XType(L"thanks"));
  // Well within the macro's wait for the mail program.
  EXPECT_TRUE(PumpUntil([&] { return ControlText(edit) == u"thanks"; }, 8000))
      << "the send window shows \"" << ShownText(ControlText(edit)) << "\"; " << KeyboardReport() << "\n"
      << program_->Log();
  // Closed, the window lets the mail go.
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, LPARAM(L""), SMTO_ABORTIFHUNG, 2000, nullptr);
  SendMessageTimeoutW(edit, EM_SETMODIFY, FALSE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
  PostMessageW(send, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return server.Mails() >= 1; }, kWait)) << server.Describe() << "\n" << program_->Log();
  ExpectOnlyTheTypedText();
}

}  // namespace
}  // namespace qym::test
