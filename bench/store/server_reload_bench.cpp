// Reloading a server file of about 5 MB (stored form; a document of prose
// phrases that compresses about 3:1) after the server's copy changed: the
// time the user-interface thread is blocked while the file is taken over.
//   server_reload/ours   the program's client on its own thread polls an
//                        in-process server, receives the changed file and
//                        hands it to the user-interface thread, which reads
//                        it into the server file (the tree and the indexes)
//                        and takes the status codes of the hand-over. Timed
//                        (manual time): the calls the user-interface thread
//                        runs for the thread from the change until the
//                        hand-over has ended, summed; the counter
//                        longest_ms is the longest of them, the counter
//                        stored_mb the size of the stored form.
// The receiving of the bytes runs on the client's thread and is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/streams.h"
#include "store/file_threads.h"
#include "store/main_file.h"
#include "store/phrase_bench_document.h"
#include "store/phrases.h"
#include "store/server_client.h"
#include "store/zip_container.h"

namespace qym {
namespace {

using namespace qym::bench;
using Clock = std::chrono::steady_clock;

// About 5 MB in the stored form: prose phrases in folders of 100.
constexpr int kReloadFolders = 420;

const std::string& StoredServerFile() {
  static const std::string stored = [] {
    ResetStoreSettings();
    StoreEnvironment().Container = &ZipPhraseContainer();
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
    AddBenchPhrases(main, kProse, kReloadFolders, false);
    TMemoryStream out;
    main.SaveToArchiveStream(out);
    return std::string(out.View());
  }();
  return stored;
}

// A phrase server in the process: it answers the protocol and sends the file
// at the next poll after each change.
class ServedFile : public INetwork {
 public:
  explicit ServedFile(const std::string& file) : file_(file) {}
  void Change() { ++version_; }

  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override {
    return std::make_unique<Connection>(*this);
  }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("no datagrams"); }
  std::vector<std::string> Resolve(const std::string& host) override { return {host}; }

 private:
  class Connection : public IStreamConnection {
   public:
    explicit Connection(ServedFile& server) : server_(server) { out_ = "204 ready\r\n"; }
    bool WaitConnected(unsigned) override { return true; }
    size_t Send(std::string_view bytes, unsigned) override {
      in_.append(bytes);
      for (size_t end; (end = in_.find("\r\n")) != std::string::npos;) {
        Answer(in_.substr(0, end));
        in_.erase(0, end + 2);
      }
      return bytes.size();
    }
    std::optional<size_t> Receive(char* buffer, size_t room, unsigned waitMs) override {
      if (sent_ == out_.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 1u)));
        return std::nullopt;
      }
      const size_t n = std::min(room, out_.size() - sent_);
      out_.copy(buffer, n, sent_);
      sent_ += n;
      if (sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
      }
      return n;
    }

   private:
    void Answer(const std::string& line) {
      if (line.rfind("VERSION", 0) == 0) {
        out_ += "200 version\r\n1.1.20\r\n";
      } else if (line.rfind("REGISTER", 0) == 0) {
        out_ += "232 registered\r\n";
      } else if (line == "PASSMODE") {
        out_ += "242 none\r\n";
      } else if (line == "CANWRITE") {
        out_ += "220 write\r\n";
      } else if (line == "CANCONFIG") {
        out_ += "230 config\r\n";
      } else if (line == "GETDOSTATS") {
        out_ += "234 no\r\n";
      } else if (line.rfind("GETFILE", 0) == 0) {
        const int version = server_.version_;
        if (line == "GETFILE RELOAD" || version > seen_) {
          seen_ = version;
          const uint32_t n = uint32_t(server_.file_.size());
          out_ += "200 file\r\n";
          out_ += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
          out_ += server_.file_;
        } else {
          out_ += "234 nothing new\r\n";
        }
      } else if (line == "FILESTAT") {
        out_ += "210 free\r\n";
      } else {
        out_ += "200 ok\r\n";
      }
    }
    ServedFile& server_;
    std::string in_, out_;
    size_t sent_ = 0;
    int seen_ = 0;
  };

  const std::string& file_;
  std::atomic<int> version_{1};
};

class CountingEvents : public IMainFileEvents {
 public:
  std::atomic<int> handedOver{0};
  void OnDownloadEnd(TCustomQymFile&) override { ++handedOver; }
};

// Runs the calls the client hands over until `done`; the time they took,
// summed, and the longest.
void PumpTimed(const std::function<bool()>& done, double& blocked, double& longest) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!done() && Clock::now() < end) {
    const auto start = Clock::now();
    if (Synchronizer().CheckSynchronize()) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      blocked += ms;
      longest = std::max(longest, ms);
    } else {
      Synchronizer().WaitForCalls(5);
    }
  }
}

void ServerReloadOurs(benchmark::State& state) {
  const std::string& stored = StoredServerFile();
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
  StoreValues().WaitTimeout = 20;
  Synchronizer().SetMainThread(std::this_thread::get_id());
  ServedFile server(stored);
  auto network = std::shared_ptr<INetwork>(&server, [](INetwork*) {});
  StoreCallbacks().ServerConnector = MakeServerConnector(network);
  CountingEvents events;
  auto main = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"user", u"DOMAIN", u"staff"});
  main->SetEvents(&events);
  main->SetNetworkEnabled(true);
  auto* file = static_cast<TCustomQymFile*>(main->AddNew(ikFile, u"Shared", u"", false));
  file->SetSource(u"", u"server", lkServer, u"");
  double blocked = 0, longest = 0;
  PumpTimed([&] { return events.handedOver >= 1; }, blocked, longest);
  if (!file->LoadedFromServer()) state.SkipWithError("the file did not come from the server");
  longest = 0;
  for (auto _ : state) {
    const int before = events.handedOver;
    blocked = 0;
    server.Change();
    PumpTimed([&] { return events.handedOver > before; }, blocked, longest);
    state.SetIterationTime(blocked / 1000);
  }
  state.counters["longest_ms"] = longest;
  state.counters["stored_mb"] = double(stored.size()) / (1 << 20);
  state.counters["phrases"] = file->ItemCount();
  main.reset();
  ResetStoreSettings();
}
BENCHMARK(ServerReloadOurs)->Name("server_reload/ours")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
