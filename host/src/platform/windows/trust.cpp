#include "platform/trust.h"

#include <windows.h>
// wincrypt.h needs windows.h first.
#include <wincrypt.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

namespace sarivo::platform {

// OpenSSL's default paths on Windows name a folder chosen at build time that
// any user could create: never used. The roots come from the system's store.
void add_system_roots(X509_STORE* store) {
  HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
  if (system == nullptr) return;
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(system, nullptr); c != nullptr;
       c = CertEnumCertificatesInStore(system, c)) {
    const unsigned char* der = c->pbCertEncoded;
    if (X509* cert = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded))) {
      X509_STORE_add_cert(store, cert);  // a duplicate is refused harmlessly
      X509_free(cert);
    }
  }
  ERR_clear_error();
  CertCloseStore(system, 0);
}

}  // namespace sarivo::platform
