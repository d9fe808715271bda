// The status thread of a phrase file: the status codes of its server
// connection arrive here as messages and go one by one, in their order, to
// the file's `HandleStatus` on the user-interface thread. The connection's
// own call to the user-interface thread thus only posts and returns. A file
// makes its status thread when the first code arrives and stops it first
// when it closes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "store/file_threads.h"

namespace qym {

class TStatusThread {
 public:
  explicit TStatusThread(TCustomQymFile& file);
  // Cut off the file; waits for the thread within the settings' bound.
  ~TStatusThread();
  TStatusThread(const TStatusThread&) = delete;
  TStatusThread& operator=(const TStatusThread&) = delete;

  // Queues a code for the file (any thread).
  void Post(int code, uintptr_t wParam, uintptr_t lParam);
  // Cuts the file off and waits up to `boundMs` for the thread while running
  // its calls; true when it ended.
  bool Stop(unsigned boundMs);

 private:
  class TWork;
  std::shared_ptr<TWork> work_;
  std::unique_ptr<TFileThread> thread_;
};

}  // namespace qym
