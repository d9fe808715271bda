/*
 * Keeps the item model's settings, environment and callbacks as three process-wide objects, each
 * made on first use, and reaches the hooks in them through small functions that fall back or do
 * nothing where a hook is not set. Texts, posts and error boxes first look at a thread-local
 * pointer: while a scope has set it, texts come from a copy taken earlier, and posts and boxes
 * queue up until Deliver runs them.
 */
#include "store/store_environment.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "store/file_threads.h"

namespace qym {
namespace {

// The calls of the thread's `TStoreThreadScope`, if any.
thread_local TWindowThreadCalls* tWindowThreadCalls = nullptr;

// CharsBefore stays empty on purpose: EffectiveCharsBefore then falls back to the built-in set.
TStoreSettingValues MakeDefaultValues() {
  TStoreSettingValues s;
  s.CharsAfter = TSharedText(DefaultCharsAfter());
  return s;
}

}  // namespace

const std::u16string& DefaultCharsAfter() {
  static const std::u16string chars = kDefaultCharsAfter;
  return chars;
}

const std::u16string& DefaultCharsBefore() {
  static const std::u16string chars =
      DefaultCharsAfter() + u"([{<\u201C\u2018\u201E\u201A\u00AB\u00BB\u2039\u203A";
  return chars;
}

const std::u16string& EffectiveCharsBefore() {
  const std::u16string& chosen = StoreValues().CharsBefore.str();
  return chosen.empty() ? DefaultCharsBefore() : chosen;
}

TStoreSettingValues& StoreValues() {
  static TStoreSettingValues values = MakeDefaultValues();
  return values;
}

TStoreEnvironment& StoreEnvironment() {
  static TStoreEnvironment environment;
  return environment;
}

TStoreCallbacks& StoreCallbacks() {
  static TStoreCallbacks callbacks;
  return callbacks;
}

void ResetStoreSettings() {
  // Assigns into the existing objects, so references handed out earlier stay valid but see the
  // defaults.
  StoreValues() = MakeDefaultValues();
  StoreEnvironment() = TStoreEnvironment();
  StoreCallbacks() = TStoreCallbacks();
}

std::u16string StoreText(int n) {
  if (tWindowThreadCalls) return tWindowThreadCalls->Text(n);
  const auto& get = StoreEnvironment().GetString;
  return get ? get(n) : std::u16string();
}

void StorePostToMainWindow(unsigned message, uintptr_t wParam) {
  if (tWindowThreadCalls) {
    tWindowThreadCalls->Post(message, wParam);
    return;
  }
  if (const auto& post = StoreCallbacks().PostToMainWindow) post(message, wParam);
}

void StoreShowErrorBox(const std::u16string& caption, const std::u16string& text) {
  if (tWindowThreadCalls) {
    tWindowThreadCalls->ErrorBox(caption, text);
    return;
  }
  if (const auto& box = StoreCallbacks().ShowErrorBox) box(caption, text);
}

TWindowThreadCalls::TWindowThreadCalls() {
  // Only the listed numbers are copied. A text number used by the item model but absent from
  // kStoreTextNumbers comes out empty inside a scope, though it works elsewhere.
  for (const int n : kStoreTextNumbers) texts_[n] = StoreText(n);
}

std::u16string TWindowThreadCalls::Text(int n) const {
  const auto found = texts_.find(n);
  return found == texts_.end() ? std::u16string() : found->second;
}

void TWindowThreadCalls::Post(unsigned message, uintptr_t wParam) {
  // The callback is looked up when the call runs, not here. Delivered while a scope is active on
  // that thread, the call would be queued again instead of posted.
  calls_.push_back([message, wParam] { StorePostToMainWindow(message, wParam); });
}

void TWindowThreadCalls::ErrorBox(const std::u16string& caption, const std::u16string& text) {
  calls_.push_back([caption, text] { StoreShowErrorBox(caption, text); });
}

void TWindowThreadCalls::Deliver() {
  std::vector<std::function<void()>> calls;
  // Emptying the member first lets a call add new entries without disturbing the loop; those wait
  // for the next Deliver.
  calls.swap(calls_);
  for (const auto& call : calls) call();
}

// Only the address is kept, so `calls` must outlive the scope. The destructor sets null rather
// than an earlier value, which is why scopes must not nest.
TStoreThreadScope::TStoreThreadScope(TWindowThreadCalls& calls) { tWindowThreadCalls = &calls; }
TStoreThreadScope::~TStoreThreadScope() { tWindowThreadCalls = nullptr; }

uint64_t StoreTickCount() {
  if (const auto& tick = StoreEnvironment().TickCount) return tick();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void StoreProcessMessages() {
  if (const auto& process = StoreEnvironment().ProcessMessages)
    process();
  else
    Synchronizer().CheckSynchronize();
}

void StoreAnswerMessages() {
  if (const auto& answer = StoreEnvironment().AnswerMessages) answer();
}

void StoreSleep(unsigned ms) {
  if (const auto& sleep = StoreEnvironment().Sleep)
    sleep(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TDateTime NowDateTime() {
  if (const auto& clock = StoreEnvironment().Clock) return clock();
  // The offset from UTC changes rarely; it is looked up once per second.
  static std::time_t lastSecond = -1;
  static long offset = 0;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  const std::time_t now = std::time_t(ms / 1000);
  if (now != lastSecond) {
    std::tm local{};
    LocalTimeOf(now, local);
    std::tm asUtc = local;
    // The local wall clock read as if it were UTC, minus the true instant.
    asUtc.tm_isdst = 0;
#ifdef _WIN32
    const std::time_t wall = _mkgmtime(&asUtc);
#else
    const std::time_t wall = timegm(&asUtc);
#endif
    // With local time two hours ahead, 12:00 UTC reads as 14:00 and the offset is 7200 seconds. On
    // 1 January 1970 the result would be 25569 + (43200 + 7200) / 86400, about 25569.583, which is
    // 14:00.
    offset = long(wall - now);
    lastSecond = now;
  }
  // 25569 days lie between 30 December 1899 and 1 January 1970.
  return 25569.0 + (double(ms) / 1000.0 + double(offset)) / 86400.0;
}

}  // namespace qym
