#pragma once

// OpenSSL's certificate store type, without OpenSSL's headers here.
struct x509_store_st;

namespace sarivo::platform {

// Adds the system's trusted roots to `store` (Linux: the distribution's root
// folder; Windows: the user's and the machine's "ROOT" certificate stores).
void add_system_roots(x509_store_st* store);

}  // namespace sarivo::platform
