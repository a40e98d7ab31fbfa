#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace sarivo {

// Verifies `data` against a minisign signature file with a minisign public
// key file, both given as the base64 of the whole file. Accepts prehashed
// ("ED", BLAKE2b-512) and legacy ("Ed") signatures, checks the key id, the
// signature and the global signature over the trusted comment, and requires
// the trusted comment to carry the field "version:" + `version`.
// Fails with the reason the package is not to be trusted.
Result<void> minisign_verify(std::string_view data, std::string_view signature_file_base64,
                             std::string_view public_key_file_base64, std::string_view version);

}  // namespace sarivo
