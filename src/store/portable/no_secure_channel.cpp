// The native build has no TLS of the system: "https://" addresses are
// refused by the web client.
#include "store/secure_channel_port.h"

namespace qym {

std::shared_ptr<ISecureChannels> SystemSecureChannels() { return nullptr; }

}  // namespace qym
