// TLS of the system (Schannel through SSPI) over a connection of the
// network port. The handshake and every record read or written wait at
// most the time they are given; the server's certificate is checked by the
// program itself against the system's trusted roots and the host's name,
// so that the same check runs wherever the program runs. The system's
// security library is loaded at the first secure connection: loading it
// starts its security packages, which a start without TLS never needs; the
// certificate functions' library likewise (base/win32/system_calls.h).
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "base/win32/system_calls.h"
#include "store/secure_channel_port.h"
#include "store/server_session.h"

namespace qym {
namespace {

using Clock = std::chrono::steady_clock;

std::string Code(long status) {
  char text[16];
  // The cast keeps a negative status to eight digits: -1 gives "0xFFFFFFFF". With the terminating
  // NUL that is 11 characters, which fit the buffer.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
  return text;
}

std::string CertificateProblem(DWORD code) {
  // The policy reports an unsigned DWORD while the CERT_E_ and CRYPT_E_ constants are signed
  // HRESULTs, hence the cast before comparing.
  switch (HRESULT(code)) {
    case CERT_E_UNTRUSTEDROOT: return "it is not issued by a trusted authority";
    case CERT_E_CN_NO_MATCH: return "it is made out to another name";
    case CERT_E_EXPIRED: return "it has expired or is not valid yet";
    case CERT_E_WRONG_USAGE: return "it is not meant for servers";
    case CRYPT_E_REVOKED: return "it was revoked";
    case CERT_E_CHAINING: return "its issuer is unknown";
    default: return "error " + Code(long(code));
  }
}

// One TLS session on top of a plain connection it owns. Bytes pass through three buffers:
// outgoing_ holds encrypted records not yet sent, incoming_ holds encrypted bytes not yet
// decrypted, and plainIn_ holds decrypted bytes the caller has not fetched. Handshake must succeed
// before Send or Receive is used, because it creates the context and fills sizes_. The buffers
// have no lock, so calls on one connection must not overlap.
class TSchannelConnection : public IStreamConnection {
 public:
  TSchannelConnection(const SecurityFunctionTableW& sspi, std::unique_ptr<IStreamConnection> plain)
      : sspi_(sspi), plain_(std::move(plain)) {}
  ~TSchannelConnection() override {
    // The context was made from the credentials and goes first. The flags keep a handshake that
    // failed early from releasing handles it never got.
    if (haveContext_) sspi_.DeleteSecurityContext(&context_);
    if (haveCredentials_) sspi_.FreeCredentialsHandle(&credentials_);
  }
  TSchannelConnection(const TSchannelConnection&) = delete;
  TSchannelConnection& operator=(const TSchannelConnection&) = delete;

  // Runs in a fixed order: credentials, negotiation, certificate check, record sizes. Each failure
  // throws ENetworkError, and the destructor then frees whatever was already acquired. deadline_
  // and stopped_ are kept as members because Slice consults them in each wait of the negotiation.
  void Handshake(const std::string& host, unsigned waitMs, const std::function<bool()>& stopped) {
    const std::u16string wide = UTF8ToWideString(host);
    // The wide name serves twice: as the target name of the handshake and as the name the
    // certificate has to match. hostText_ is for messages.
    host_.assign(wide.begin(), wide.end());
    hostText_ = host;
    stopped_ = stopped;
    deadline_ = Clock::now() + std::chrono::milliseconds(waitMs);
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    // The program checks the certificate itself (below); no certificate of
    // the user is offered.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    const SECURITY_STATUS acquired =
        sspi_.AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                  &credentials, nullptr, nullptr, &credentials_, &expiry);
    if (acquired != SEC_E_OK) throw ENetworkError("the system's TLS could not be started: " + Code(acquired));
    haveCredentials_ = true;
    Negotiate();
    CheckCertificate();
    // The sizes depend on the cipher that was negotiated, so they can be asked for only now.
    const SECURITY_STATUS sized = sspi_.QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (sized != SEC_E_OK) throw ENetworkError("the TLS connection gives no record sizes: " + Code(sized));
  }

  // Secure hands the object out only after the handshake has ended, so there is nothing left to
  // wait for.
  bool WaitConnected(unsigned) override { return true; }

  // Encrypts at most one record per call and returns how many plain bytes it took; the caller
  // sends the rest again. An older record that is still unsent goes first, and if it cannot leave
  // in time nothing is taken and the result is 0.
  size_t Send(std::string_view bytes, unsigned waitMs) override {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    if (!Flush(end) || bytes.empty()) return 0;
    const size_t take = std::min<size_t>(bytes.size(), sizes_.cbMaximumMessage);
    // Header, data and trailer lie back to back in one string and are encrypted in place. With a
    // 5-byte header and 100 bytes of text, the data starts at offset 5 and the trailer at 105.
    std::string record(sizes_.cbHeader + take + sizes_.cbTrailer, '\0');
    bytes.copy(record.data() + sizes_.cbHeader, take);
    SecBuffer buffers[4] = {
        {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {ULONG(take), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
        {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + take},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = sspi_.EncryptMessage(&context_, 0, &description, 0);
    if (status != SEC_E_OK) throw ENetworkError("a TLS record could not be written: " + Code(status));
    // The sizes are read back from the buffers, because EncryptMessage may use less of the trailer
    // than was reserved.
    outgoing_.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    // The result does not matter here: the record is encrypted and has its place in the sequence,
    // so its bytes count as taken even if part of it waits in outgoing_ for the next Send or
    // Receive.
    Flush(end);
    return take;
  }

  // Returns the number of bytes copied, 0 once the connection is closed, and nullopt when the time
  // ran out. Decrypted bytes are handed out before closed_ is looked at, so data that arrived
  // ahead of the close is not lost.
  std::optional<size_t> Receive(char* buffer, size_t room, unsigned waitMs) override {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (!plainIn_.empty()) {
        const size_t n = std::min(room, plainIn_.size());
        plainIn_.copy(buffer, n);
        plainIn_.erase(0, n);
        return n;
      }
      if (closed_) return size_t(0);
      // A request still waiting in outgoing_ has to leave first, since the server may not answer
      // before it has all of it. It also means outgoing_ is empty whenever Decrypt starts a new
      // negotiation.
      if (!Flush(end)) return std::nullopt;
      if (!incoming_.empty() && Decrypt()) continue;
      if (closed_) return size_t(0);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      if (!ReceiveMore(unsigned(left))) return std::nullopt;
    }
  }

 private:
  // Sends what is left of written records; false when some is still left
  // at `end`.
  bool Flush(Clock::time_point end) {
    while (!outgoing_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      // With no time left the wait is 0, so one last attempt is still made before giving up. A
      // partial send just shortens outgoing_.
      const size_t sent = plain_->Send(outgoing_, unsigned(left > 0 ? std::min<long long>(left, kWaitSlice) : 0));
      outgoing_.erase(0, sent);
      if (sent == 0 && Clock::now() >= end) return false;
    }
    return true;
  }

  // Reads more bytes of the server; false when none came within `ms`.
  // The server closing the connection marks it closed.
  bool ReceiveMore(unsigned ms) {
    char chunk[16384];
    const std::optional<size_t> n = plain_->Receive(chunk, sizeof chunk, ms);
    if (!n) return false;
    if (*n == 0) {
      closed_ = true;
      return true;
    }
    incoming_.append(chunk, *n);
    return true;
  }

  // Decrypts the records received; true when data came out or the state
  // changed, false when a record is still incomplete.
  bool Decrypt() {
    // DecryptMessage works in place and rewrites these four entries: afterwards they describe
    // header, data, trailer and surplus bytes, with pointers into incoming_. They are therefore
    // searched by type, not by position.
    SecBuffer buffers[4] = {
        {ULONG(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = sspi_.DecryptMessage(&context_, &description, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    if (status != SEC_E_OK && status != SEC_I_CONTEXT_EXPIRED && status != SEC_I_RENEGOTIATE)
      throw ENetworkError("a TLS record from " + hostText_ + " could not be read: " + Code(status));
    // The surplus is the start of the next record and lies inside incoming_, so it is copied out
    // before incoming_ is replaced.
    std::string extra;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.pvBuffer) plainIn_.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
      if (b.BufferType == SECBUFFER_EXTRA && b.pvBuffer) extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
    }
    incoming_ = std::move(extra);
    if (status == SEC_I_CONTEXT_EXPIRED) closed_ = true;
    // The server sent handshake messages after the handshake (new session
    // tickets, a key update): the handshake takes them.
    if (status == SEC_I_RENEGOTIATE) {
      // The deadline set by Handshake may be long past, and Slice would throw at once without a
      // new one.
      deadline_ = Clock::now() + std::chrono::milliseconds(30000);
      Negotiate();
    }
    return true;
  }

  // The wait for one step of the handshake: the time left, but at most kWaitSlice, so that
  // stopped_ is asked again between slices. It throws when the time is up or the caller wants to
  // stop, which is what ends the loops that call it.
  unsigned Slice() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) throw ENetworkError("the TLS handshake with " + hostText_ + " did not end in time");
    if (stopped_ && stopped_()) throw ENetworkError("the TLS handshake with " + hostText_ + " was stopped");
    return unsigned(std::min<long long>(left, kWaitSlice));
  }

  // Handshake bytes go straight to plain_ and bypass outgoing_. That keeps the stream in order
  // because outgoing_ is empty at this point: no data was sent before the first handshake, and
  // Receive flushes before it decrypts. A send of 0 bytes simply tries again until Slice throws.
  void SendToken(const SecBuffer& token) {
    if (!token.pvBuffer || token.cbBuffer == 0) return;
    std::string_view bytes(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
    while (!bytes.empty()) bytes.remove_prefix(plain_->Send(bytes, Slice()));
  }

  // The handshake, or its continuation after the handshake ended.
  void Negotiate() {
    const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR;
    // Without a context this is the client's opening call, which has no input and creates the
    // context. A continuation finds the context in place and starts from the bytes Decrypt left in
    // incoming_.
    bool first = !haveContext_;
    bool needInput = false;
    for (;;) {
      if (needInput || (!first && incoming_.empty())) {
        // Each round waits one slice; a timeout of the slice is not an error, as Slice itself
        // watches the deadline.
        while (!ReceiveMore(Slice())) {
        }
        if (closed_) throw ENetworkError("the server " + hostText_ + " closed the connection during the TLS handshake");
        needInput = false;
      }
      SecBuffer input[2] = {{ULONG(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()}, {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inputDescription{SECBUFFER_VERSION, 2, input};
      SecBuffer output[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc outputDescription{SECBUFFER_VERSION, 1, output};
      DWORD granted = 0;
      TimeStamp expiry;
      const SECURITY_STATUS status = sspi_.InitializeSecurityContextW(
          &credentials_, first ? nullptr : &context_, host_.data(), wanted, 0, 0, first ? nullptr : &inputDescription,
          0, first ? &context_ : nullptr, &outputDescription, &granted, &expiry);
      if (first) haveContext_ = true;
      first = false;
      // The token was allocated by the security package (ISC_REQ_ALLOCATE_MEMORY) and must go back
      // to it. The destructor does so on every way out of the round, including continue and the
      // exceptions of SendToken.
      struct TFreeToken {
        const SecurityFunctionTableW& sspi;
        SecBuffer& token;
        ~TFreeToken() {
          if (token.pvBuffer) sspi.FreeContextBuffer(token.pvBuffer);
        }
      } freeToken{sspi_, output[0]};
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        // incoming_ is kept whole, as the next call needs the partial message together with the
        // bytes that follow it.
        needInput = true;
        continue;
      }
      // On a failure with the extended-error flag the token is a TLS alert, sent so that the
      // server learns the reason before the exception ends the handshake.
      if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || (FAILED(status) && (granted & ISC_RET_EXTENDED_ERROR)))
        SendToken(output[0]);
      // For an unread rest only the count is reliable, so it is taken from the end: of 1000 bytes
      // with 200 extra, the last 200 stay. After the final step these may already be application
      // data, which Decrypt then finds in incoming_. When the server asked for a client
      // certificate, the input stays for the repeated call.
      if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer > 0)
        incoming_ = incoming_.substr(incoming_.size() - input[1].cbBuffer);
      else if (status != SEC_I_INCOMPLETE_CREDENTIALS)
        incoming_.clear();
      if (status == SEC_E_OK) return;
      if (status == SEC_I_CONTINUE_NEEDED || status == SEC_I_INCOMPLETE_CREDENTIALS) continue;
      throw ENetworkError("the TLS handshake with " + hostText_ + " failed: " + Code(status));
    }
  }

  // Needs a finished negotiation, since the certificate is read from the context. It returns
  // normally only when the policy reports no error; every other outcome is an ENetworkError, so
  // Handshake cannot end with a rejected certificate.
  void CheckCertificate() {
    // The system's certificate functions, loaded at the first check.
    const TCertificateCalls* calls = nullptr;
    try {
      calls = &CertificateCalls();
    } catch (const ESystemLibraryMissing& e) {
      throw ENetworkError(std::string("the certificate of ") + hostText_ + " cannot be checked: " + e.what());
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (sspi_.QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK || !certificate)
      throw ENetworkError("the server " + hostText_ + " showed no certificate");
    // Releases the chain before the certificate it was built from, also when one of the checks
    // below throws.
    struct TCertificate {
      const TCertificateCalls& calls;
      PCCERT_CONTEXT certificate;
      PCCERT_CHAIN_CONTEXT chain = nullptr;
      ~TCertificate() {
        if (chain) calls.CertFreeCertificateChain(chain);
        calls.CertFreeCertificateContext(certificate);
      }
    } held{*calls, certificate};
    LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
    // The certificate's own store holds the intermediate certificates the server sent along, which
    // the chain may need. Success means only that a chain was built; whether it is acceptable is
    // decided by the policy below.
    if (!calls->CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr,
                                        &held.chain))
      throw ENetworkError("the certificate of " + hostText_ + " could not be checked");
    HTTPSPolicyCallbackData server{};
    server.cbSize = sizeof server;
    server.dwAuthType = AUTHTYPE_SERVER;
    server.pwszServerName = host_.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &server;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    if (!calls->CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, held.chain, &policy, &result))
      throw ENetworkError("the certificate of " + hostText_ + " could not be checked");
    // The call's return value told whether the check could be made; the verdict itself is in
    // dwError.
    if (result.dwError != 0)
      throw ENetworkError("the certificate of " + hostText_ + " is not valid: " + CertificateProblem(result.dwError));
  }

  const SecurityFunctionTableW& sspi_;
  std::unique_ptr<IStreamConnection> plain_;
  CredHandle credentials_{};
  CtxtHandle context_{};
  bool haveCredentials_ = false;
  bool haveContext_ = false;
  SecPkgContext_StreamSizes sizes_{};
  std::wstring host_;
  std::string hostText_;
  std::function<bool()> stopped_;
  // End of the handshake in progress; Send and Receive work with their own end times instead.
  Clock::time_point deadline_;
  std::string incoming_;
  std::string plainIn_;
  std::string outgoing_;
  // Set when the plain connection ends or the server closes the TLS session; it is never reset.
  bool closed_ = false;
};

class TSchannel : public ISecureChannels {
 public:
  std::unique_ptr<IStreamConnection> Secure(std::unique_ptr<IStreamConnection> plain, const std::string& host,
                                            unsigned waitMs, const std::function<bool()>& stopped) override {
    auto secure = std::make_unique<TSchannelConnection>(Sspi(), std::move(plain));
    // If this throws, the unique_ptr destroys the half-made session and with it the plain
    // connection, which was already moved in.
    secure->Handshake(host, waitMs, stopped);
    return secure;
  }

 private:
  // The library's calls, from the library loaded once and kept for the
  // process (connections of any thread use them).
  const SecurityFunctionTableW& Sspi() {
    // A failed load is remembered as well: sspi_ stays null and each later call throws below
    // without trying again.
    std::call_once(loaded_, [this] {
      HMODULE library = LoadLibraryW(L"secur32.dll");
      auto init = library ? reinterpret_cast<INIT_SECURITY_INTERFACE_W>(
                                reinterpret_cast<void*>(GetProcAddress(library, "InitSecurityInterfaceW")))
                          : nullptr;
      sspi_ = init ? init() : nullptr;
    });
    if (!sspi_) throw ENetworkError("the system's TLS could not be started: its security library is missing");
    return *sspi_;
  }

  std::once_flag loaded_;
  const SecurityFunctionTableW* sspi_ = nullptr;
};

}  // namespace

std::shared_ptr<ISecureChannels> SystemSecureChannels() {
  // One instance for the process, so its once_flag covers every connection. The library is not
  // touched until the first Secure.
  static const std::shared_ptr<ISecureChannels> channels = std::make_shared<TSchannel>();
  return channels;
}

}  // namespace qym
