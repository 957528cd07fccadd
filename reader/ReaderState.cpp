/*
 * Fills the second handshake request from its stored form before any exchange.
 */
#include "reader/ReaderState.h"

#include <cstring>

namespace ictag {

ReaderState::ReaderState() { std::memcpy(customerIdRequest, CustomerIdRequestAsStored, sizeof customerIdRequest); }

}  // namespace ictag
