/*
 * Defines the version from SARIVO_VERSION, which must be a string literal.
 */
#include "app/identity.h"

namespace sarivo::identity {

const char kVersion[] = SARIVO_VERSION;

}  // namespace sarivo::identity
