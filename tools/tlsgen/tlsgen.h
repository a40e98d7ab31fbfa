#pragma once

#include <string>
#include <vector>

namespace sarivo::tlsgen {

struct KeyAndCert {
  std::string key_pem;
  std::string cert_pem;
};

// A self-signed certificate authority (P-256).
KeyAndCert make_ca(const std::string& common_name);

// A server certificate for `names` (DNS names or IP addresses) signed by `ca`.
// valid_from/valid_to are seconds relative to now (negative: in the past).
KeyAndCert make_server_cert(const KeyAndCert& ca, const std::vector<std::string>& names, long valid_from = -3600,
                            long valid_to = 10L * 365 * 24 * 3600);

}  // namespace sarivo::tlsgen
