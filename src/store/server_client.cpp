/*
 * Keeps a file connected to its phrase server from a thread of its own. TServerConnection shares a
 * TWork with a TFileThread; the work's Execute runs a TServerClient and serves as its session
 * host. Each host call that needs the file goes through SynchronizeWithFile and brings its result
 * back in captured locals. The other way, the file only sets events: CommandsQueued wakes
 * WaitForCommands, and WakeUp ends the waits. MakeServerConnector gathers address, timings and
 * identity beforehand, so the thread works on its own copies.
 */
#include "store/server_client.h"

#include <algorithm>

#include "base/code_pages.h"
#include "base/streams.h"
#include "base/steady_clock.h"
#include "base/text_convert.h"
#include "store/file_threads.h"
#include "store/main_file.h"
#include "store/phrase_container.h"
#include "store/store_environment.h"
#include "store/zip_container.h"

namespace qym {
namespace {

// The session host interface speaks in bytes of the system's code page, the file in UTF-16; these
// two convert at that border.
std::string Eight(std::u16string_view text) { return WideToCodePage(text, DefaultSystemCodePage()); }
std::u16string Sixteen(std::string_view text) { return CodePageToWide(text, DefaultSystemCodePage()); }

// A negative setting converted directly would become a huge wait: -1 would be 4294967295 ms, about
// 49 days.
unsigned NotBelowZero(int ms) { return ms < 0 ? 0u : unsigned(ms); }

// How often a password question the program could not ask yet is tried
// again.
constexpr unsigned kPasswordQuestionRetryMs = 100;

}  // namespace

// Read once when the connector makes a connection; a setting changed later does not reach a
// connection already running.
TServerTimings CurrentServerTimings() {
  const TStoreSettingValues& v = StoreValues();
  TServerTimings t;
  t.ConnectTimeout = NotBelowZero(v.ConnectTimeout);
  t.ReadTimeout = NotBelowZero(v.ReadTimeout);
  t.WaitTimeout = NotBelowZero(v.WaitTimeout);
  t.RetryRegister = NotBelowZero(v.RetryRegister);
  t.RetryConnect = NotBelowZero(v.RetryConnect);
  t.RetryPass = NotBelowZero(v.RetryPass);
  t.RetryPassCancel = NotBelowZero(v.RetryPassCancel);
  return t;
}

// The thread's side: the protocol's cycles, their calls on the file handed
// to the user-interface thread.
class TServerConnection::TWork : public TFileWork, public IServerSessionHost {
 public:
  // `name_` is made from the member `address_`, since the parameter has been moved from by then.
  // This relies on `address_` being declared before `name_`.
  TWork(std::shared_ptr<INetwork> network, TServerAddress address, const TServerTimings& timings,
        TClientIdentity identity)
      : network_(std::move(network)),
        address_(std::move(address)),
        name_(Widen(address_.Name())),
        timings_(timings),
        identity_(std::move(identity)) {}

  void CommandsQueued() { commands_.Set(); }

  // IServerSessionHost
  bool Terminated() const override { return TFileWork::Terminated(); }
  // Ends early once WakeUp has set `stop_`, which stays set. False tells the caller to give up.
  bool Pause(unsigned ms) override {
    stop_.WaitFor(ms);
    return !Terminated();
  }
  void Status(int code, uintptr_t wParam, uintptr_t lParam) override {
    SynchronizeWithFile([&](TCustomQymFile& file) { file.PostStatus(code, wParam, lParam, name_); });
  }
  bool DeliverFile(std::string content) override {
    // Decrypted and inflated here, so that the user-interface thread only
    // reads the document; a form that cannot be opened is told to the file
    // all the same.
    const std::string copy = TCustomQymFile::ServerCopyDigest(content);
    std::unique_ptr<IStoredDocument> document;
    std::string failure;
    try {
      // Empty content is no failure: the file then gets neither a document nor a failure text.
      if (!content.empty()) {
        // `content` is moved away here, so its digest has to be taken earlier.
        document = OpenStoredDocument(std::move(content), false);
        document->Feed().WaitComplete();
      }
    } catch (const std::exception& e) {
      // The document may already exist when the wait for its feed raises; it is dropped so that
      // the file gets either a document or a failure, not both.
      document.reset();
      failure = e.what();
    }
    // Stays false when the call on the file is not carried out.
    bool again = false;
    SynchronizeWithFile(
        [&](TCustomQymFile& file) { again = file.LoadFromServerDocument(std::move(document), failure, copy); });
    return again;
  }
  // The bytes are copied out while the stream still lives, on the user-interface thread; the
  // result is empty when the call is not carried out.
  std::string FetchUpload() override {
    std::string content;
    SynchronizeWithFile([&](TCustomQymFile& file) {
      TMemoryStream stream;
      file.UploadToStream(stream);
      content.assign(stream.View());
    });
    return content;
  }
  // An empty result can also mean that the file could not be reached or that the thread was
  // stopped during the pause between two tries.
  std::string FetchPassword(bool forget) override {
    std::u16string password;
    // A question the program cannot ask yet (it is starting) is asked
    // again a little later; only this connection waits meanwhile.
    for (bool asked = false; !asked;) {
      asked = true;
      if (!SynchronizeWithFile([&](TCustomQymFile& file) { asked = file.GetServerPassword(forget, password); }))
        return {};
      if (!asked && !Pause(kPasswordQuestionRetryMs)) return {};
    }
    return Eight(password);
  }
  void StorePassword(const std::string& password) override {
    SynchronizeWithFile([&](TCustomQymFile& file) { file.SetServerPassword(Sixteen(password)); });
  }
  // Empty when the time ran out or the thread is to end. The wait goes in slices so that
  // Terminated is looked at in between; with 1000 ms asked and 950 gone, the last slice is at most
  // 50 ms.
  std::string WaitForCommands(unsigned ms) override {
    const uint64_t start = SteadyMs();
    for (;;) {
      if (Terminated()) return {};
      if (commands_.IsSet()) break;
      const uint64_t waited = SteadyMs() - start;
      if (waited >= ms) return {};
      commands_.WaitFor(unsigned(std::min<uint64_t>(ms - waited, kWaitSlice)));
    }
    // Reset before taking: a command queued meanwhile sets it again.
    commands_.Reset();
    std::u16string commands;
    SynchronizeWithFile([&](TCustomQymFile& file) { commands = file.TakeCommands(); });
    return Eight(commands);
  }
  void Log(const std::string& text) override {
    SynchronizeWithFile([&](TCustomQymFile& file) { file.Log(Sixteen(text), 0); });
  }

 protected:
  void Execute() override {
    TServerClient client(*network_, address_, timings_, identity_, *this);
    client.Run();
  }
  // Both events are set because the thread may be waiting in Pause or in WaitForCommands.
  void WakeUp() override {
    stop_.Set();
    commands_.Set();
  }

 private:
  std::shared_ptr<INetwork> network_;
  TServerAddress address_;
  std::u16string name_;
  TServerTimings timings_;
  TClientIdentity identity_;
  TManualResetEvent commands_;
  TManualResetEvent stop_;
};

// `name_` is initialized before `work_`, as declared in the class; the other order would read an
// address already moved from.
TServerConnection::TServerConnection(TCustomQymFile& file, std::shared_ptr<INetwork> network, TServerAddress address,
                                     const TServerTimings& timings, TClientIdentity identity)
    : name_(Widen(address.Name())),
      work_(std::make_shared<TWork>(std::move(network), std::move(address), timings, std::move(identity))) {
  thread_ = std::make_unique<TFileThread>(file, work_);
}

TServerConnection::~TServerConnection() = default;

void TServerConnection::CommandsQueued() { work_->CommandsQueued(); }

// With WaitThreadsTerminate the environment's bound holds, otherwise four wait slices.
void TServerConnection::Stop() {
  thread_->Stop(StoreValues().WaitThreadsTerminate ? StoreEnvironment().ThreadJoinBound : kWaitSlice * 4);
}

// The returned function shares ownership of `network`, so it can be called at any later time, and
// each call makes a new connection.
std::function<std::unique_ptr<IServerConnection>(TCustomQymFile&)> MakeServerConnector(std::shared_ptr<INetwork> network) {
  return [network](TCustomQymFile& file) -> std::unique_ptr<IServerConnection> {
    const TStoreEnvironment& environment = StoreEnvironment();
    TClientIdentity identity;
    identity.ProgramVersion = Eight(PhraseProgramVersion());
    identity.ClientName = Eight(environment.ClientName.empty() ? environment.ComputerName : environment.ClientName);
    // Without a main file the workgroup and user name keep their defaults.
    if (const TQymMainFile* main = file.MainFile()) {
      identity.Workgroup = Eight(main->Domain());
      identity.UserName = Eight(main->UserName());
    }
    return std::make_unique<TServerConnection>(file, network, ParseServerAddress(WideStringToUTF8(file.Server())),
                                               CurrentServerTimings(), std::move(identity));
  };
}

}  // namespace qym
