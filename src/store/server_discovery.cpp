/*
 * Looks for phrase servers on the network by UDP while some file waits for one. The work's loop
 * sends a question at each interval, listens in between and gives every datagram received to
 * TDiscoveryQuestions::Judge. That checks the form, whether a question is out, the sender's
 * network, the address named and the token, and the first check that fails decides. An accepted
 * address goes to the main file on the user-interface thread. Open must come before Asked and
 * Judge, since it creates the questions object they work on.
 */
#include "store/server_discovery.h"

#include <algorithm>
#include <random>

#include "base/steady_clock.h"
#include "base/text_convert.h"
#include "store/file_threads.h"
#include "store/main_file.h"
#include "store/server_session.h"
#include "store/store_environment.h"

namespace qym {
namespace {

// The result points into `text`, so it must not outlive it; text of blanks alone gives an empty
// view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// An IPv4 address in numbers and dots, none for anything else.
std::optional<uint32_t> ParseIpv4(std::string_view text) {
  uint32_t value = 0;
  int parts = 0;
  size_t at = 0;
  while (parts < 4) {
    size_t digits = 0;
    uint32_t part = 0;
    // At most three digits are read, so `part` cannot overflow; a fourth one fails the check for
    // the dot or for the end of the text. Leading zeros stay decimal: "010" is 10.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      part = part * 10 + uint32_t(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || part > 255) return std::nullopt;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
  }
  if (at != text.size()) return std::nullopt;
  return value;
}

std::string Ipv4Text(uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
         std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }
constexpr uint32_t kWholeNetwork = 0xFFFFFFFFu;

// A mask of zero would match every address, so such an interface counts as having no network.
bool InNetworkOf(uint32_t address, const TInterfaceAddress& face) {
  return face.mask != 0 && (address & face.mask) == (face.address & face.mask);
}
uint32_t BroadcastOf(const TInterfaceAddress& face) { return face.address | ~face.mask; }

// The text after "i_am_on:"'s datagram's first ":" (the legacy rule: a
// colon before "i_am_on:" counts).
std::string_view AnswerBody(std::string_view datagram) { return datagram.substr(datagram.find(':') + 1); }

}  // namespace

std::string DiscoveryQuestion(int listenPort) { return "where_are_you:" + std::to_string(listenPort); }

// For port 5000 and token "ab12" the text is "where_are_you:5000;ab12".
std::string DiscoveryQuestion(int listenPort, std::string_view token) {
  return DiscoveryQuestion(listenPort) + ";" + std::string(token);
}

std::optional<std::string> DiscoveryAnswer(std::string_view datagram) {
  if (datagram.find("i_am_on:") == std::string_view::npos) return std::nullopt;
  std::string_view body = AnswerBody(datagram);
  return std::string(Trim(body.substr(0, body.find(';'))));
}

// Empty both for a datagram without a semicolon and for one with nothing after it; Judge treats
// either as an answer without a token.
std::string DiscoveryAnswerToken(std::string_view datagram) {
  if (datagram.find("i_am_on:") == std::string_view::npos) return {};
  const std::string_view body = AnswerBody(datagram);
  const size_t semicolon = body.find(';');
  return semicolon == std::string_view::npos ? std::string() : std::string(Trim(body.substr(semicolon + 1)));
}

bool AnswerFromItsServer(const std::string& address, const std::string& sender, INetwork& network) {
  const std::string host = ParseServerAddress(address).Host;
  if (host.empty() || sender.empty()) return false;
  // Equal texts settle it without a name lookup, which could hold up the thread.
  if (host == sender) return true;
  try {
    const std::vector<std::string> known = network.Resolve(host);
    // Resolve gives addresses in numbers, the form of `sender`, so a plain comparison is enough. A
    // lookup that raises counts as no match.
    return std::find(known.begin(), known.end(), sender) != known.end();
  } catch (const std::exception&) {
    return false;
  }
}

bool QuestionReaches(const std::string& questionAddress, const std::string& sender,
                     const std::vector<TInterfaceAddress>& interfaces) {
  const std::optional<uint32_t> to = ParseIpv4(questionAddress);
  const std::optional<uint32_t> from = ParseIpv4(sender);
  if (!to || !from) return false;
  // Decided before the interfaces are looked at: a question to this machine can be answered only
  // from this machine.
  if (IsLoopback(*to)) return IsLoopback(*from);
  // A question sent to a single host is answered by that host, whatever network it is in.
  if (*from == *to) return true;
  // A system that does not tell its networks: the token and the user's
  // consent still hold.
  if (interfaces.empty()) return true;
  for (const TInterfaceAddress& face : interfaces) {
    if (!InNetworkOf(*from, face)) continue;
    // A broadcast to the whole network leaves by every interface; one to a
    // network, by the interface of that network.
    if (*to == kWholeNetwork || *to == BroadcastOf(face)) return true;
  }
  return false;
}

std::string DiscoveryBindAddress(const std::string& questionAddress, const std::vector<TInterfaceAddress>& interfaces) {
  const std::optional<uint32_t> to = ParseIpv4(questionAddress);
  if (!to) return "0.0.0.0";
  if (IsLoopback(*to)) return "127.0.0.1";
  std::vector<uint32_t> leavesBy;
  for (const TInterfaceAddress& face : interfaces) {
    if (IsLoopback(face.address)) continue;
    if (*to == kWholeNetwork || *to == BroadcastOf(face) || InNetworkOf(*to, face)) leavesBy.push_back(face.address);
  }
  // No match falls back to every interface too, so an empty interface list still lets discovery
  // listen.
  return leavesBy.size() == 1 ? Ipv4Text(leavesBy.front()) : "0.0.0.0";
}

std::string NewDiscoveryToken() {
  std::random_device random;
  // Two draws of 32 bits fill the upper and the lower half.
  const uint64_t value = (uint64_t(random()) << 32) ^ uint64_t(random());
  static const char kDigits[] = "0123456789abcdef";
  std::string token(16, '0');
  // Goes from the top four bits (shift 60) down to the lowest (shift 0), so leading zeros are kept
  // and the token has 16 digits whatever the value.
  for (int i = 0; i < 16; ++i) token[size_t(i)] = kDigits[(value >> (60 - 4 * i)) & 0xF];
  return token;
}

// The window spans at least two intervals, so a slow answer to the previous question still counts
// after the next one went out: an interval of 5000 ms gives 10000 ms, or kMinAnswerWindow if that
// is longer.
TDiscoveryQuestions::TDiscoveryQuestions(std::string questionAddress, std::vector<TInterfaceAddress> interfaces,
                                         uint64_t interval)
    : questionAddress_(std::move(questionAddress)),
      interfaces_(std::move(interfaces)),
      window_(std::max<uint64_t>(2 * interval, kMinAnswerWindow)) {}

// Questions are appended in order of time, which lets Forget look at the front alone. `now` must
// not run backwards, as the age is an unsigned difference.
void TDiscoveryQuestions::Asked(const std::string& token, uint64_t now) {
  Forget(now);
  out_.push_back({token, now});
}

// After this Judge refuses every answer until the next question is asked.
void TDiscoveryQuestions::Withdraw() { out_.clear(); }

void TDiscoveryQuestions::Forget(uint64_t now) {
  while (!out_.empty() && now - out_.front().sent > window_) out_.pop_front();
}

// `address` is set only when every check passed; otherwise `reason` holds the text for the log.
TDiscoveryQuestions::TVerdict TDiscoveryQuestions::Judge(std::string_view datagram, const std::string& sender,
                                                         uint64_t now, INetwork& network) {
  TVerdict verdict;
  const std::optional<std::string> address = DiscoveryAnswer(datagram);
  if (!address) {
    verdict.reason = "not an answer";
    return verdict;
  }
  Forget(now);
  if (out_.empty()) {
    verdict.reason = "no question is out";
    return verdict;
  }
  if (!QuestionReaches(questionAddress_, sender, interfaces_)) {
    verdict.reason = "came from " + sender + ", which the question to " + questionAddress_ + " does not reach";
    return verdict;
  }
  // Comes after the network check because it may look up a name; a sender the question cannot
  // reach does not cause a lookup.
  if (!AnswerFromItsServer(*address, sender, network)) {
    verdict.reason = "came from " + sender;
    return verdict;
  }
  const std::string token = DiscoveryAnswerToken(datagram);
  // An answer without a token is not refused here. It keeps the default form, which travels on to
  // ServerFound so that the main file can tell the two kinds apart.
  if (!token.empty()) {
    // The token of any question still out will do, not just the latest. It is not used up, so
    // several servers can answer the same question.
    const bool out = std::any_of(out_.begin(), out_.end(), [&](const TQuestion& q) { return q.token == token; });
    if (!out) {
      verdict.reason = "its token is of no question out";
      return verdict;
    }
    verdict.form = TAnswerForm::Tokened;
  }
  verdict.address = *address;
  return verdict;
}

class TDiscoveryThread::TWork : public TFileWork {
 public:
  TWork(std::shared_ptr<INetwork> network, std::shared_ptr<TManualResetEvent> event, int listenPort, int serverPort,
        std::string broadcast, unsigned interval)
      : network_(std::move(network)),
        event_(std::move(event)),
        listenPort_(listenPort),
        serverPort_(serverPort),
        broadcast_(std::move(broadcast)),
        interval_(interval) {}

 protected:
  void Execute() override {
    LogState("UDPThread Start");
    std::unique_ptr<IDatagramSocket> socket;
    // Zero makes the first question due as soon as a file waits.
    uint64_t nextQuestion = 0;
    while (!Terminated()) {
      try {
        if (!event_->IsSet()) {
          // No file waits: no question is out, and nothing listens.
          if (questions_) questions_->Withdraw();
          // `nextQuestion` is left as it is, so an event cleared and set again does not bring
          // questions closer together than the interval.
          socket.reset();
          Idle();
          continue;
        }
        if (SteadyMs() >= nextQuestion) {
          // Set before anything that can raise, so a failure waits for the next interval instead
          // of being repeated at once. The lower bound keeps an interval of 0 from asking on every
          // turn of the loop.
          nextQuestion = SteadyMs() + std::max(interval_, kWaitSlice);
          // Also creates `questions_`, which the lines below use.
          if (!socket) socket = Open();
          const std::string token = NewDiscoveryToken();
          questions_->Asked(token, SteadyMs());
          ignoredLogged_ = 0;
          // The question goes out in both forms, with the token and without it, and counts as one
          // in `questions_`.
          socket->SendTo(broadcast_, serverPort_, DiscoveryQuestion(listenPort_, token));
          socket->SendTo(broadcast_, serverPort_, DiscoveryQuestion(listenPort_));
        }
        // A socket that failed waits for the next question to be made anew.
        std::string datagram, sender;
        if (!socket)
          Idle();
        else if (socket->ReceiveFrom(datagram, sender, kWaitSlice))
          Take(datagram, sender);
      } catch (const std::exception&) {
        // A port taken by another program, a network that is not there:
        // the next question tries again.
        socket.reset();
        // Without this wait a lasting failure would keep the loop spinning.
        Idle();
      }
    }
  }
  // Wakes only a wait on `stop_`. Waits on the event or the socket run out by themselves, as they
  // last at most a slice.
  void WakeUp() override { stop_.Set(); }

 private:
  // The socket on the address the questions need; the questions start
  // anew with the interfaces the machine has now.
  std::unique_ptr<IDatagramSocket> Open() {
    std::vector<TInterfaceAddress> interfaces = network_->InterfaceAddresses();
    const std::string at = DiscoveryBindAddress(broadcast_, interfaces);
    // Comes after the bind address is worked out, because `interfaces` is moved away here. Tokens
    // sent from an earlier socket are forgotten with the old object.
    questions_ = std::make_unique<TDiscoveryQuestions>(broadcast_, std::move(interfaces), interval_);
    std::unique_ptr<IDatagramSocket> socket = network_->OpenDatagramOn(listenPort_, at);
    LogState("Discovery listens on " + at + ":" + std::to_string(listenPort_));
    return socket;
  }
  // Called only with an open socket, so `questions_` exists.
  void Take(const std::string& datagram, const std::string& sender) {
    const TDiscoveryQuestions::TVerdict verdict = questions_->Judge(datagram, sender, SteadyMs(), *network_);
    if (!verdict.address) {
      // Enough lines to tell what came, not one per datagram of a flood.
      if (DiscoveryAnswer(datagram) && ignoredLogged_++ < kIgnoredLinesPerQuestion)
        LogState("Discovery answer ignored: \"" + *DiscoveryAnswer(datagram) + "\" " + verdict.reason);
      return;
    }
    const std::u16string found = UTF8ToWideString(*verdict.address);
    const std::u16string from = UTF8ToWideString(sender);
    const TAnswerForm form = verdict.form;
    // The cast holds because the constructor of TDiscoveryThread takes a TQymMainFile and gives
    // that to the thread as its file.
    SynchronizeWithFile(
        [&](TCustomQymFile& main) { static_cast<TQymMainFile&>(main).ServerFound(found, form, from); });
  }
  // Waits a slice: for the event while no file waits, else plainly.
  void Idle() { (event_->IsSet() ? stop_ : *event_).WaitFor(kWaitSlice); }
  void LogState(const std::string& text) {
    SynchronizeWithFile([&](TCustomQymFile& main) { main.Log(UTF8ToWideString(text), 0); });
  }

  // Counts only datagrams in the form of an answer, and starts again with each question: the fifth
  // ignored answer to a question is not logged.
  static constexpr int kIgnoredLinesPerQuestion = 4;
  std::shared_ptr<INetwork> network_;
  // Shared with the main file, so the thread can still wait on it after the file has let go.
  std::shared_ptr<TManualResetEvent> event_;
  int listenPort_;
  int serverPort_;
  std::string broadcast_;
  unsigned interval_;
  TManualResetEvent stop_;
  // Null until the first Open, hence the test before Withdraw.
  std::unique_ptr<TDiscoveryQuestions> questions_;
  int ignoredLogged_ = 0;
};

TDiscoveryThread::TDiscoveryThread(TQymMainFile& main, std::shared_ptr<INetwork> network, int listenPort,
                                   int serverPort, std::string broadcastAddress, unsigned questionInterval)
    : work_(std::make_shared<TWork>(std::move(network), main.SharedDiscoveryEvent(), listenPort, serverPort,
                                    std::move(broadcastAddress), questionInterval)) {
  thread_ = std::make_unique<TFileThread>(main, work_);
}

TDiscoveryThread::~TDiscoveryThread() = default;

void TDiscoveryThread::Stop() {
  thread_->Stop(StoreValues().WaitThreadsTerminate ? StoreEnvironment().ThreadJoinBound : kWaitSlice * 4);
}

std::function<std::unique_ptr<IDiscoveryThread>(TQymMainFile&, int, int)> MakeDiscoveryStarter(
    std::shared_ptr<INetwork> network) {
  return [network](TQymMainFile& main, int listenPort, int serverPort) -> std::unique_ptr<IDiscoveryThread> {
    // Settings are read at each start of the thread. A negative UdpTimeout becomes 0, which the
    // loop raises to one wait slice.
    const TStoreSettingValues& values = StoreValues();
    return std::make_unique<TDiscoveryThread>(main, network, listenPort, serverPort,
                                              WideStringToUTF8(values.BroadcastAddress),
                                              unsigned(std::max(values.UdpTimeout, 0)));
  };
}

}  // namespace qym
