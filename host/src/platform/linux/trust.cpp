#include "platform/trust.h"

#include <openssl/x509_vfy.h>

namespace sarivo::platform {

void add_system_roots(X509_STORE* store) {
  X509_STORE_set_default_paths(store);  // the system's hashed root folder, read on demand
}

}  // namespace sarivo::platform
