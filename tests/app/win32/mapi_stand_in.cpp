// A Simple MAPI provider for the tests: a "mapi32.dll" of our own that a
// test puts beside the program and loads through a Wine DLL override. Its
// `MAPISendMail` (and `MAPISendMailW`) writes the message as a MIME mail
// (UTF-8: the subject as an encoded word, the body and every attachment
// in Base64, the attachments under their file names) and delivers it by
// SMTP to the mail server of the test on the loopback address, at the port
// that the environment variable QYM_TEST_SMTP_PORT names. The flags of the
// call travel along as the header "X-Mapi-Flags". Every wait on the server
// is bounded (10 s).
//
// Asked for its send dialog (MAPI_DIALOG) while the environment variable
// QYM_TEST_MAIL_WINDOW names a program, it starts that program as its
// send window, in a process of its own as mail programs show theirs, and
// sends once it has ended (waiting 60 s at most).
//
// Return codes as Simple MAPI gives them: 0 sent, 3 no server to log on
// to, 11 an attachment that does not exist, 2 any other failure.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "mapi/win32/simple_mapi_records.h"
#include "services/base64.h"

namespace {

constexpr ULONG kSuccess = 0, kFailure = 2, kLoginFailure = 3, kAttachmentNotFound = 11;

using qym::mapi::TFileDesc;
using qym::mapi::TMessage;
using qym::mapi::TRecipDesc;

std::string Utf8(const wchar_t* text) {
  if (!text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}
std::string Utf8(const char* text) {
  if (!text) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  return Utf8(wide.c_str());
}
std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(size_t(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  return out;
}

// The address of a recipient: "SMTP:" dropped, line breaks never kept.
std::string AddressOf(const std::string& address, const std::string& name) {
  std::string a = address.empty() ? name : address;
  if (a.size() > 5 && _strnicmp(a.c_str(), "SMTP:", 5) == 0) a.erase(0, 5);
  std::string clean;
  for (char c : a)
    if (c != '\r' && c != '\n') clean += c;
  return clean;
}

std::string Base64Lines(const std::string& bytes) { return qym::EncodeBase64(bytes) + "\r\n"; }

std::string HeaderWord(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80 || c < 0x20) {
      std::string encoded = qym::EncodeBase64(text);
      std::erase_if(encoded, [](char x) { return x == '\r' || x == '\n'; });
      return "=?UTF-8?B?" + encoded + "?=";
    }
  return text;
}

std::string PercentEncoded(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '.' || c == '-' || c == '_') out += char(c);
    else out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
  }
  return out;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const HANDLE file =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return true;
}

struct TMail {
  std::string from = "quillorymatic@localhost";
  std::vector<std::string> to, cc, bcc;
  std::string subject, body;
  struct TFile {
    std::string name, bytes;
  };
  std::vector<TFile> files;
  ULONG flags = 0;
};

std::string MimeText(const TMail& mail) {
  auto list = [](const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& a : addresses) text += (text.empty() ? "" : ", ") + a;
    return text;
  };
  std::string m = "From: " + mail.from + "\r\n";
  if (!mail.to.empty()) m += "To: " + list(mail.to) + "\r\n";
  if (!mail.cc.empty()) m += "Cc: " + list(mail.cc) + "\r\n";
  m += "Subject: " + HeaderWord(mail.subject) + "\r\n";
  m += "X-Mapi-Flags: " + std::to_string(mail.flags) + "\r\nMIME-Version: 1.0\r\n";
  const std::string boundary = "=_qym_mapi_stand_in_boundary";
  const std::string bodyPart =
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(mail.body);
  if (mail.files.empty()) return m + bodyPart;
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n" + bodyPart;
  for (const TMail::TFile& file : mail.files)
    m += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n" +
         "Content-Disposition: attachment; filename*=UTF-8''" + PercentEncoded(file.name) + "\r\n\r\n" +
         Base64Lines(file.bytes);
  return m + "--" + boundary + "--\r\n";
}

// One SMTP conversation with the loopback server.
class TSmtp {
 public:
  explicit TSmtp(int port) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!started_) return;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return;
    DWORD timeout = 10000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TSmtp() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  bool Connected() const { return connected_; }
  // The reply's code (its last line's); 0 when none came.
  int Reply() {
    for (int lines = 0; lines < 100; ++lines) {
      const std::string line = Line();
      if (line.size() < 4) return 0;
      if (line[3] == ' ') return atoi(line.substr(0, 3).c_str());
    }
    return 0;
  }
  bool Send(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const int n = ::send(socket_, text.data() + sent, int(text.size() - sent), 0);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }
  bool Command(const std::string& line, int expected) { return Send(line + "\r\n") && Reply() == expected; }

 private:
  std::string Line() {
    std::string line;
    char c = 0;
    while (line.size() < 4096 && ::recv(socket_, &c, 1, 0) == 1) {
      if (c == '\n') return line;
      if (c != '\r') line += c;
    }
    return {};
  }

  bool started_ = false;
  bool connected_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

ULONG Deliver(const TMail& mail) {
  char port[16] = {};
  if (!GetEnvironmentVariableA("QYM_TEST_SMTP_PORT", port, sizeof port) || atoi(port) <= 0) return kLoginFailure;
  TSmtp smtp(atoi(port));
  if (!smtp.Connected() || smtp.Reply() != 220) return kLoginFailure;
  if (!smtp.Command("EHLO localhost", 250) || !smtp.Command("MAIL FROM:<" + mail.from + ">", 250)) return kFailure;
  for (const auto* list : {&mail.to, &mail.cc, &mail.bcc})
    for (const std::string& address : *list)
      if (!smtp.Command("RCPT TO:<" + address + ">", 250)) return kFailure;
  if (!smtp.Command("DATA", 354)) return kFailure;
  // Lines that start with a dot get a second one.
  std::string data;
  const std::string text = MimeText(mail);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    end = end == std::string::npos ? text.size() : end + 2;
    if (text[start] == '.') data += '.';
    data.append(text, start, end - start);
    start = end;
  }
  if (!smtp.Send(data) || !smtp.Command(".", 250)) return kFailure;
  smtp.Command("QUIT", 221);
  return kSuccess;
}

constexpr ULONG kMapiDialog = 0x8;

// The send window of the test's choice, until it is closed.
void ShowSendWindow() {
  wchar_t program[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"QYM_TEST_MAIL_WINDOW", program, MAX_PATH)) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, program, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

template <class Char>
ULONG SendMail(TMessage<Char>* message, ULONG flags) {
  if (!message) return kFailure;
  if (flags & kMapiDialog) ShowSendWindow();
  TMail mail;
  mail.flags = flags;
  if (message->lpOriginator)
    mail.from = AddressOf(Utf8(message->lpOriginator->lpszAddress), Utf8(message->lpOriginator->lpszName));
  for (ULONG i = 0; i < message->nRecipCount; ++i) {
    const TRecipDesc<Char>& r = message->lpRecips[i];
    const std::string address = AddressOf(Utf8(r.lpszAddress), Utf8(r.lpszName));
    (r.ulRecipClass == 2 ? mail.cc : r.ulRecipClass == 3 ? mail.bcc : mail.to).push_back(address);
  }
  mail.subject = Utf8(message->lpszSubject);
  mail.body = Utf8(message->lpszNoteText);
  for (ULONG i = 0; i < message->nFileCount; ++i) {
    const TFileDesc<Char>& f = message->lpFiles[i];
    TMail::TFile file;
    file.name = Utf8(f.lpszFileName);
    if (!ReadWholeFile(Utf8(f.lpszPathName), file.bytes)) return kAttachmentNotFound;
    mail.files.push_back(std::move(file));
  }
  return Deliver(mail);
}

}  // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI MAPISendMailW(ULONG_PTR, ULONG_PTR, TMessage<wchar_t>* message, ULONG flags, ULONG) {
  return SendMail(message, flags);
}

__declspec(dllexport) ULONG WINAPI MAPISendMail(ULONG_PTR, ULONG_PTR, TMessage<char>* message, ULONG flags, ULONG) {
  return SendMail(message, flags);
}

}
