// HTTP/1.1 on the wire, without sockets: web addresses, the requests the
// program sends (GET, and CONNECT to open a tunnel through a proxy) and the
// reader of a server's answer (status line, header fields, a body of a
// given length, in chunks or up to the end of the connection). The reader
// takes the bytes in any pieces and refuses what is not HTTP, a header
// longer than its bound and a body larger than the caller's cap, with a
// message that says which; the client (http_client.h) feeds it from a
// connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/network_port.h"

namespace qym {

// A web server answered what the program cannot use: not HTTP, an error
// status, too many redirects, a body beyond the cap, a time-out. The
// message says which.
class EHttpError : public ENetworkError {
 public:
  using ENetworkError::ENetworkError;
};

// A web address the program can ask: "http://" or "https://" (in any case),
// a host name, an IPv4 address or an IPv6 address in brackets, an optional
// port, and the request target (path and query).
struct THttpUrl {
  bool Secure = false;
  std::string Host;  // small letters; an IPv6 address without its brackets
  int Port = 80;
  std::string Target = "/";
  // The "Host" field: the host (IPv6 in brackets) and, when it is not the
  // scheme's own, ":" and the port.
  std::string Authority() const;
  // The whole address as it is asked for.
  std::string Text() const;
};

// Reads a web address: "http://" or "https://" and the rest, or a bare
// address that begins with "www." (taken as "http://"). Blanks around it are
// ignored. A target byte that may not stand in a request (a blank, a control
// character, a byte above 127, and `"<>\^`{|}`) is written as "%" and two
// hexadecimal digits. None for another scheme, a user name in the address,
// a host that is not a plain name or address, or a port outside 1..65535.
std::optional<THttpUrl> ParseHttpUrl(std::string_view text);

// `text` with every byte that `keep` refuses written as "%" and two
// upper-case hexadecimal digits.
std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char));

// The address a redirect's "Location" names: a whole address, one that
// begins with "//" (the same scheme), a path from the root, or a path
// relative to the folder of `base`'s path. None when it names none.
std::optional<THttpUrl> ResolveLocation(const THttpUrl& base, std::string_view location);

// "Basic " and the Base64 form of "user:password", for an authorization
// field.
std::string BasicCredentials(std::string_view user, std::string_view password);

using THttpFields = std::vector<std::pair<std::string, std::string>>;

// "GET <target> HTTP/1.1" with "Host", the fields given and
// "Connection: close". `absoluteForm` names the whole address in the
// request line, as a proxy is asked.
std::string BuildGetRequest(const THttpUrl& url, bool absoluteForm, const THttpFields& fields);
// "CONNECT host:port HTTP/1.1": a proxy opens a tunnel to the server.
std::string BuildConnectRequest(const THttpUrl& url, const THttpFields& fields);

// The longest line of the status or of a header field, and the most bytes
// and fields a header may have.
inline constexpr size_t kMaxHttpLine = 8192;
inline constexpr size_t kMaxHttpHeader = 65536;
inline constexpr size_t kMaxHttpFields = 100;

// Reads one answer of a server, fed in any pieces.
class THttpResponseReader {
 public:
  // `maxBody`: the most body bytes taken. `noBody`: the answer to a
  // CONNECT, complete with its header when its status is 2xx.
  explicit THttpResponseReader(uint64_t maxBody, bool connectAnswer = false);

  // Takes bytes; answers how many it used (fewer than given once the answer
  // is complete). Raises EHttpError for what is not an answer, and for a
  // body beyond the cap (also when its length field says so up front).
  size_t Feed(std::string_view bytes);
  // The connection ended: a body that runs to the end is complete; any
  // other answer that is not complete raises EHttpError.
  void Close();

  bool HeaderComplete() const { return state_ > kHeader; }
  bool Complete() const { return state_ == kDone; }
  int Status() const { return status_; }
  const std::string& Reason() const { return reason_; }
  // The first field of that name (compared without regard to case), with
  // blanks around the value taken away.
  std::optional<std::string> Field(std::string_view name) const;
  // Every field of that name, in order ("Set-Cookie").
  std::vector<std::string> Fields(std::string_view name) const;
  // The body taken so far, whole.
  std::string Body() const;
  // The body, taken out of the reader: its pieces are joined one at a time
  // and each let go once copied, so that the join holds little more than
  // the body itself.
  std::string TakeBody();
  uint64_t BodySize() const { return bodySize_; }
  // The length the answer announced, when it did.
  std::optional<uint64_t> AnnouncedLength() const { return length_; }

 private:
  enum TState { kStatus, kHeader, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailer, kToClose, kDone };
  // Takes a line ended by LF (a CR before it dropped); false while none is
  // whole. Raises for a line longer than the bound.
  bool TakeLine(std::string_view bytes, size_t& used, std::string& line);
  void StatusLine(const std::string& line);
  void HeaderLine(const std::string& line);
  void HeaderEnd();
  void ChunkSizeLine(const std::string& line);
  void AddBody(std::string_view bytes);

  uint64_t maxBody_;
  bool connectAnswer_;
  TState state_ = kStatus;
  std::string pending_;  // a line still arriving
  int status_ = 0;
  std::string reason_;
  THttpFields fields_;
  size_t headerBytes_ = 0;
  std::optional<uint64_t> length_;
  uint64_t left_ = 0;  // bytes of the body or chunk still to come
  // The body in pieces of at most kBodyPiece bytes, each reserved whole
  // when begun: however the body comes (by its length, in chunks, up to
  // the end of the connection), it never holds a copy of itself while it
  // grows, and what it holds stays within a piece of the cap.
  static constexpr size_t kBodyPiece = size_t(1) << 20;
  std::vector<std::string> body_;
  uint64_t bodySize_ = 0;
};

}  // namespace qym
