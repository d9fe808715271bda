// The system's Extended MAPI behind the wrapper's port: "MAPI32.DLL" bound
// when the object is made (its subsystem, logon and buffer functions) and
// the session, store, folder, message, attachment, stream and address-book
// interfaces it hands out. Texts go to MAPI in the 8-bit forms of the
// system's code page.
#pragma once

#include <windows.h>

#include "mapi/extended_mapi_port.h"

namespace qym::mapi {

struct TMapiCalls;

class TWin32ExtendedMapi final : public IExtendedMapi {
 public:
  TWin32ExtendedMapi();
  ~TWin32ExtendedMapi() override;
  TWin32ExtendedMapi(const TWin32ExtendedMapi&) = delete;
  TWin32ExtendedMapi& operator=(const TWin32ExtendedMapi&) = delete;

  // The library and all its functions could be bound.
  bool Bound() const;
  int32_t Initialize() override;
  void Uninitialize() override;
  int32_t LogonEx(const std::string& profile, uint32_t flags, std::unique_ptr<IMapiSession>& session) override;

 private:
  HMODULE module_ = nullptr;
  std::shared_ptr<TMapiCalls> calls_;
};

}  // namespace qym::mapi
