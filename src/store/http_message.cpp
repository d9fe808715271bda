/*
 * Turns address text into THttpUrl values, writes GET and CONNECT requests from them, and reads
 * answers with an incremental state machine. Feed takes bytes in pieces of any length and moves
 * from the status line through the header to a body framed by chunks, by a length or by the
 * closing of the connection. Close must be called when the connection ends early, since only it
 * can finish a body that has neither chunks nor a length. Bad or oversized input raises EHttpError
 * in the reader, whereas the address functions return no value.
 */
#include "store/http_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "services/base64.h"

namespace qym {
namespace {

// Does not depend on the locale, unlike tolower, and leaves bytes from 0x80 up as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameAscii(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view TrimWhite(std::string_view text) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return text;
}

// A byte that may stand in a request target as it is.
bool TargetByte(unsigned char c) {
  // Blanks, control bytes and bytes from 0x7F up get encoded, which also keeps line breaks out of
  // the request line. '%' is kept, so an address already holding "%20" is not encoded twice.
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("\"<>\\^`{|}").find(char(c)) == std::string_view::npos;
}

std::string EncodeTarget(std::string_view target) { return PercentEncoded(target, TargetByte); }

bool HostNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

std::optional<int> ParsePort(std::string_view text) {
  // Five digits reach 99999 at most, so the sum below cannot overflow; the range test then refuses
  // 0 and what lies above 65535.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Host and port of "host", "host:port", "[v6]" or "[v6]:port".
bool ParseAuthority(std::string_view authority, THttpUrl& url) {
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority, port;
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
  } else {
    // The first colon starts the port, so a bare v6 address does not pass: "::1" has an empty host
    // here and needs brackets.
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), HostNameByte)) return false;
  }
  // Without a port in the text, url.Port keeps what the caller set for the scheme.
  if (!port.empty()) {
    const std::optional<int> number = ParsePort(port);
    if (!number) return false;
    url.Port = *number;
  }
  // Stored without brackets and in lower case; Authority and BuildConnectRequest put the brackets
  // back when they find a colon. One spelling per host also lets the client find its cookies by a
  // plain lookup.
  url.Host.assign(host);
  for (char& c : url.Host) c = Lower(c);
  return true;
}

// The folder part of a path ("/a/b/c" gives "/a/b/").
std::string FolderOf(std::string_view target) {
  // The query is cut off first, as a slash in it is no folder: "/a/b?x=/c" gives "/a/".
  const size_t query = target.find('?');
  const std::string_view path = target.substr(0, query);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash + 1));
}

void AppendFields(std::string& request, const THttpFields& fields) {
  for (const auto& [name, value] : fields) {
    // A value never carries a line break into the request.
    if (value.find_first_of("\r\n") != std::string::npos || name.find_first_of("\r\n: ") != std::string::npos)
      continue;
    request += name + ": " + value + "\r\n";
  }
}

}  // namespace

// --------------------------------------------------------------- address

std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char)) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::string THttpUrl::Authority() const {
  std::string text = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  if (Port != (Secure ? 443 : 80)) text += ":" + std::to_string(Port);
  return text;
}

std::string THttpUrl::Text() const { return (Secure ? "https://" : "http://") + Authority() + Target; }

std::optional<THttpUrl> ParseHttpUrl(std::string_view text) {
  text = TrimWhite(text);
  THttpUrl url;
  if (StartsWithAscii(text, "http://")) {
    text.remove_prefix(7);
  } else if (StartsWithAscii(text, "https://")) {
    text.remove_prefix(8);
    url.Secure = true;
    url.Port = 443;
  } else if (!StartsWithAscii(text, "www.")) {
    return std::nullopt;
  }
  const size_t end = text.find_first_of("/?#");
  if (!ParseAuthority(text.substr(0, end), url)) return std::nullopt;
  std::string_view target = end == std::string_view::npos ? std::string_view() : text.substr(end);
  // The fragment is the browser's, never sent.
  if (const size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  url.Target = EncodeTarget(target);
  if (url.Target.empty() || url.Target.front() != '/') url.Target.insert(0, "/");
  return url;
}

// Handles full, scheme-relative and relative locations. From the base target "/a/b?x=1", "/z"
// gives "/z", "?y=2" gives "/a/b?y=2" and "c" gives "/a/c"; host, port and scheme then stay those
// of the base.
std::optional<THttpUrl> ResolveLocation(const THttpUrl& base, std::string_view location) {
  location = TrimWhite(location);
  if (location.empty()) return std::nullopt;
  if (StartsWithAscii(location, "http://") || StartsWithAscii(location, "https://")) return ParseHttpUrl(location);
  if (location.size() >= 2 && location[0] == '/' && location[1] == '/')
    return ParseHttpUrl((base.Secure ? "https:" : "http:") + std::string(location));
  // Another scheme ("ftp:", "javascript:") is no address of the web.
  const size_t colon = location.find(':');
  // A colon marks a scheme only when no slash comes before it: "mailto:x" is refused, "img/a:b" is
  // a relative path.
  const size_t slash = location.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return std::nullopt;
  THttpUrl url = base;
  std::string target = location.front() == '/' ? std::string(location)
                       : location.front() == '?' ? base.Target.substr(0, base.Target.find('?')) + std::string(location)
                                                 : FolderOf(base.Target) + std::string(location);
  if (const size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  url.Target = EncodeTarget(target);
  if (url.Target.empty()) url.Target = "/";
  return url;
}

std::string BasicCredentials(std::string_view user, std::string_view password) {
  std::string encoded = EncodeBase64(std::string(user) + ":" + std::string(password));
  // A line break in the encoded text would make AppendFields skip the whole field, so the
  // credentials would not be sent.
  encoded.erase(std::remove_if(encoded.begin(), encoded.end(), [](char c) { return c == '\r' || c == '\n'; }),
                encoded.end());
  return "Basic " + encoded;
}

std::string BuildGetRequest(const THttpUrl& url, bool absoluteForm, const THttpFields& fields) {
  std::string request = "GET " + (absoluteForm ? url.Text() : url.Target) + " HTTP/1.1\r\nHost: " + url.Authority() + "\r\n";
  AppendFields(request, fields);
  // One connection serves one request, so the server is asked to close it, which also ends an
  // answer that gives no length.
  request += "Connection: close\r\n\r\n";
  return request;
}

// CONNECT names host and port, so the port stays even when it is the default: "example.org:443",
// where Authority would drop it.
std::string BuildConnectRequest(const THttpUrl& url, const THttpFields& fields) {
  const std::string target = (url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host) + ":" +
                             std::to_string(url.Port);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  AppendFields(request, fields);
  request += "\r\n";
  return request;
}

// ---------------------------------------------------------------- answer

THttpResponseReader::THttpResponseReader(uint64_t maxBody, bool connectAnswer)
    : maxBody_(maxBody), connectAnswer_(connectAnswer) {}

// Collects a line across calls in pending_. False means the line feed has not arrived and the
// bytes are kept; true gives the line without its ending. "HTTP/1.1 20" followed by "0 OK\r\n"
// yields one line in the second call.
bool THttpResponseReader::TakeLine(std::string_view bytes, size_t& used, std::string& line) {
  const size_t lf = bytes.find('\n', used);
  const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
  if (pending_.size() + (end - used) > kMaxHttpLine)
    throw EHttpError("the web server sent a line longer than " + std::to_string(kMaxHttpLine) + " bytes");
  pending_.append(bytes.substr(used, end - used));
  if (lf == std::string_view::npos) {
    used = bytes.size();
    return false;
  }
  used = lf + 1;
  line.swap(pending_);
  pending_.clear();
  // Done after joining, so CR and LF may arrive in separate pieces; a lone LF ends a line too.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void THttpResponseReader::StatusLine(const std::string& line) {
  // "HTTP/1.x 200 reason"
  if (line.size() < 12 || !StartsWithAscii(line, "HTTP/1.") || !std::isdigit(static_cast<unsigned char>(line[7])) ||
      line[8] != ' ')
    throw EHttpError("the answer is not HTTP: \"" + line.substr(0, 40) + "\"");
  int status = 0;
  for (int i = 9; i < 12; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) throw EHttpError("the answer has no status: \"" + line.substr(0, 40) + "\"");
    status = status * 10 + (line[i] - '0');
  }
  // Twelve characters are the shortest line taken, as in "HTTP/1.1 200". A fourth digit is refused
  // here, so "HTTP/1.1 2000" is not read as 200.
  if (status < 100 || (line.size() > 12 && line[12] != ' '))
    throw EHttpError("the answer has no status: \"" + line.substr(0, 40) + "\"");
  status_ = status;
  reason_ = line.size() > 13 ? std::string(TrimBlanks(std::string_view(line).substr(13))) : std::string();
  state_ = kHeader;
}

void THttpResponseReader::HeaderLine(const std::string& line) {
  if (line.empty()) {
    HeaderEnd();
    return;
  }
  headerBytes_ += line.size() + 2;
  if (headerBytes_ > kMaxHttpHeader || fields_.size() >= kMaxHttpFields)
    throw EHttpError("the web server sent a header larger than the program takes");
  // A line that begins with a blank continued the one before: no longer
  // allowed, and a way to hide fields.
  if (line.front() == ' ' || line.front() == '\t') throw EHttpError("the web server sent a folded header line");
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) throw EHttpError("the web server sent a header line without a name");
  const std::string_view name(line.data(), colon);
  // Otherwise "Content-Length : 5" would be stored under a name that a lookup of "Content-Length"
  // does not match.
  if (name.find_first_of(" \t") != std::string_view::npos) throw EHttpError("the web server sent a header name with a blank");
  fields_.emplace_back(std::string(name), std::string(TrimBlanks(std::string_view(line).substr(colon + 1))));
}

// Chooses how the body is framed, and the order of the tests is the rule: statuses without a body
// first, then chunks, then a length, then the end of the connection. With both Transfer-Encoding
// and Content-Length present, the chunks decide.
void THttpResponseReader::HeaderEnd() {
  headerBytes_ = 0;
  // An interim answer ("100 Continue") is followed by the real one.
  if (status_ >= 100 && status_ < 200 && status_ != 101) {
    fields_.clear();
    state_ = kStatus;
    return;
  }
  // After a 2xx to CONNECT the bytes belong to the tunnel, whatever length the header gives.
  if (connectAnswer_ && status_ >= 200 && status_ < 300) {
    state_ = kDone;
    return;
  }
  if (status_ == 204 || status_ == 304 || status_ < 200) {
    state_ = kDone;
    return;
  }
  const std::vector<std::string> codings = Fields("Transfer-Encoding");
  if (!codings.empty()) {
    std::string last = codings.back();
    if (const size_t comma = last.rfind(','); comma != std::string::npos) last = last.substr(comma + 1);
    if (!SameAscii(TrimBlanks(last), "chunked"))
      throw EHttpError("the web server sent the body in a coding the program does not read: " + codings.back());
    state_ = kChunkSize;
    return;
  }
  const std::vector<std::string> lengths = Fields("Content-Length");
  if (!lengths.empty()) {
    uint64_t length = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
      const std::string_view text = TrimBlanks(lengths[i]);
      uint64_t value = 0;
      // The number must fill the text, so "12a", "5, 5" and a value beyond 64 bits raise. Repeated
      // fields pass when they are equal.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EHttpError("the web server sent a length that is not a number: " + lengths[i]);
      if (i > 0 && value != length) throw EHttpError("the web server sent two different lengths");
      length = value;
    }
    if (length > maxBody_)
      throw EHttpError("the answer is larger than the program takes (" + std::to_string(length) + " bytes; at most " +
                       std::to_string(maxBody_) + ")");
    length_ = length;
    left_ = length;
    // Zero must be done at once: Feed leaves kBody only after a pass over further bytes, which
    // need not come.
    state_ = length == 0 ? kDone : kBody;
    return;
  }
  state_ = kToClose;
}

void THttpResponseReader::ChunkSizeLine(const std::string& line) {
  // An extension after ';' is ignored: "1A;x=y" reads as 1 * 16 + 10 = 26. Fifteen hex digits are
  // 60 bits, so size cannot overflow.
  std::string_view text = TrimBlanks(std::string_view(line).substr(0, line.find(';')));
  if (text.empty() || text.size() > 15) throw EHttpError("the web server sent a chunk without a valid size");
  uint64_t size = 0;
  for (char c : text) {
    const char l = Lower(c);
    const int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
    if (digit < 0) throw EHttpError("the web server sent a chunk without a valid size");
    size = size * 16 + uint64_t(digit);
  }
  // AddBody keeps bodySize_ within maxBody_, so the subtraction cannot wrap.
  if (size > maxBody_ - bodySize_)
    throw EHttpError("the answer is larger than the program takes (at most " + std::to_string(maxBody_) + " bytes)");
  left_ = size;
  state_ = size == 0 ? kTrailer : kChunkData;
}

// Stores the body in pieces of up to kBodyPiece bytes, so that growth does not copy what earlier
// pieces hold; only the last piece may be partly filled. The cap is tested here too, since a body
// that runs to the close announces no size.
void THttpResponseReader::AddBody(std::string_view bytes) {
  if (bytes.size() > maxBody_ - bodySize_)
    throw EHttpError("the answer is larger than the program takes (at most " + std::to_string(maxBody_) + " bytes)");
  bodySize_ += bytes.size();
  while (!bytes.empty()) {
    if (body_.empty() || body_.back().size() == kBodyPiece) body_.emplace_back();
    std::string& piece = body_.back();
    const size_t take = std::min(bytes.size(), kBodyPiece - piece.size());
    // A piece grows by doubling, never beyond its size.
    if (piece.size() + take > piece.capacity())
      piece.reserve(std::min(kBodyPiece, std::max(piece.size() + take, 2 * piece.capacity())));
    piece.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

std::string THttpResponseReader::Body() const {
  std::string body;
  body.reserve(size_t(bodySize_));
  for (const std::string& piece : body_) body += piece;
  return body;
}

// Hands the body over and leaves the reader without one. A single piece is moved, not copied.
std::string THttpResponseReader::TakeBody() {
  if (body_.size() == 1) {
    std::string body = std::move(body_.front());
    body_.clear();
    bodySize_ = 0;
    return body;
  }
  std::string body;
  body.reserve(size_t(bodySize_));
  for (std::string& piece : body_) {
    body += piece;
    // clear() may keep the memory while the swap frees it, so the pieces go away one by one as the
    // joined body fills.
    std::string().swap(piece);
  }
  body_.clear();
  bodySize_ = 0;
  return body;
}

// Runs the states until the bytes are used up or the answer is done, and returns how many were
// taken, fewer than given when the answer ends inside them. The body "4\r\nabcd\r\n0\r\n\r\n" goes
// through kChunkSize, kChunkData with left_ 4, kChunkEnd, kChunkSize, kTrailer and kDone.
size_t THttpResponseReader::Feed(std::string_view bytes) {
  size_t used = 0;
  std::string line;
  while (used < bytes.size() && state_ != kDone) {
    switch (state_) {
      case kStatus:
        // Blank lines before the status line are tolerated.
        if (TakeLine(bytes, used, line) && !line.empty()) StatusLine(line);
        break;
      case kHeader:
      case kTrailer:
        if (!TakeLine(bytes, used, line)) break;
        if (state_ == kHeader) {
          HeaderLine(line);
        } else if (line.empty()) {
          // The empty line ends the trailer. Lines before it are counted against the header limit
          // but not stored, so Field does not see them.
          state_ = kDone;
        } else if ((headerBytes_ += line.size() + 2) > kMaxHttpHeader) {
          throw EHttpError("the web server sent trailing fields larger than the program takes");
        }
        break;
      case kBody:
      case kChunkData: {
        const size_t take = size_t(std::min<uint64_t>(left_, bytes.size() - used));
        AddBody(bytes.substr(used, take));
        used += take;
        left_ -= take;
        if (left_ == 0) state_ = state_ == kBody ? kDone : kChunkEnd;
        break;
      }
      case kChunkEnd:
        if (!TakeLine(bytes, used, line)) break;
        if (!line.empty()) throw EHttpError("the web server sent a chunk longer than its size");
        state_ = kChunkSize;
        break;
      case kChunkSize:
        if (TakeLine(bytes, used, line)) ChunkSizeLine(line);
        break;
      case kToClose:
        AddBody(bytes.substr(used));
        used = bytes.size();
        break;
      case kDone: break;
    }
  }
  return used;
}

// Tells a regular end from a cut one. Only a body without chunks or length may end this way; in
// other unfinished states the answer is incomplete and this raises.
void THttpResponseReader::Close() {
  if (state_ == kDone) return;
  if (state_ == kToClose) {
    state_ = kDone;
    return;
  }
  // status_ still holds the interim status after a "100 Continue", so a close there gets the other
  // message.
  if (state_ == kStatus && pending_.empty() && status_ == 0)
    throw EHttpError("the web server closed the connection without an answer");
  throw EHttpError("the web server closed the connection before the end of its answer");
}

std::optional<std::string> THttpResponseReader::Field(std::string_view name) const {
  for (const auto& [n, v] : fields_)
    if (SameAscii(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string> THttpResponseReader::Fields(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : fields_)
    if (SameAscii(n, name)) values.push_back(v);
  return values;
}

}  // namespace qym
