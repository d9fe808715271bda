// Phrase files talking to the test phrase server over the loopback with the
// program's own client: real sockets, real threads, the calls the threads
// hand over run while the test pumps. The settings are shortened (polls
// and retries every 100 ms) so that a test waits for what it needs and no
// longer; every wait is bounded.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "phrase_file_world.h"
#include "store/file_threads.h"
#include "store/network_port.h"
#include "store/phrases.h"
#include "store/server_client.h"
#include "store/server_discovery.h"
#include "support/phrase_server_process.h"

namespace qym::testing {

// Runs the calls the threads hand over until `done` holds or `ms` passed;
// returns `done()`.
inline bool Pump(const std::function<bool()>& done, int ms = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Synchronizer().CheckSynchronize();
    Synchronizer().WaitForCalls(10);
  }
  return true;
}

// The world's phrase files on real time, with the program's client and
// discovery over the system's sockets.
inline void GoLive() {
  TStoreEnvironment& e = StoreEnvironment();
  e.TickCount = nullptr;
  e.Sleep = nullptr;
  e.ProcessMessages = nullptr;
  Synchronizer().SetMainThread(std::this_thread::get_id());
  StoreCallbacks().ServerConnector = MakeServerConnector(SystemNetwork());
  StoreCallbacks().DiscoveryStarter = MakeDiscoveryStarter(SystemNetwork());
  TStoreSettingValues& v = StoreValues();
  v.ConnectTimeout = 1000;
  v.ReadTimeout = 3000;
  v.WaitTimeout = 100;
  v.RetryConnect = 100;
  v.RetryRegister = 100;
  v.RetryPass = 100;
  v.RetryPassCancel = 100;
  v.UdpTimeout = 100;
  v.BroadcastAddress = u"127.255.255.255";
  StoreEnvironment().ComputerName = u"DESK-7";
}

// A file in the program's stored form holding phrases (description and
// autotext), as the server holds it.
inline std::string StoredFile(std::initializer_list<std::pair<const char16_t*, const char16_t*>> phrases) {
  return AsAnotherProgram([&](PhraseFileWorld& other) {
    for (const auto& [description, autotext] : phrases) other.Phrase(other.main.get(), description, autotext);
    TMemoryStream stream;
    other.main->SaveToArchiveStream(stream);
    return std::string(stream.View());
  });
}

// The descriptions of the top-level items of a stored file.
inline std::vector<std::string> StoredDescriptions(const std::string& stored) {
  return AsAnotherProgram([&](PhraseFileWorld& other) {
    std::vector<std::string> out;
    if (stored.empty()) return out;
    other.WriteBytes(other.Path(u"s.qyb"), stored);
    if (!other.main->SetSource(other.Path(u"s.qyb"), u"", lkLocal, u"")) return out;
    for (TCustomQymData* c = other.main->FirstChild(); c; c = c->Next())
      out.push_back(WideStringToUTF8(c->Description()));
    return out;
  });
}

// The events of a file that answer password questions: with `answer`, and
// a count of the questions.
class AnsweringEvents : public RecordingEvents {
 public:
  std::u16string answer;
  int asked = 0;
  // Whether the user can be asked now.
  bool canAsk = true;
  bool CanAskPassword() override { return canAsk; }
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override {
    RecordingEvents::OnPasswordRequest(file, retry, password);
    ++asked;
    password = answer;
  }
};

}  // namespace qym::testing
