#pragma once

#include <cstddef>

#include "remote/message/IBytesHandler.h"

namespace VexaTest {

class RawConnection;

// Checks that a socket's received-bytes list may grow while its thread delivers: the peer
// streams total pattern bytes, in chunks, to the socket behind list while this thread adds
// receivers, one after another, as the bytes flow; after the last Add the peer sends a final
// chunk. Every receiver must get exactly the tail of the stream from some offset on (no byte
// lost, doubled or reordered after its first), the first one (added before the stream) all of
// it, and each one at least the final chunk. The receivers leave the list again before this
// returns. Failures are reported with gtest's EXPECT.
void ExpectReceiversAddedWhileStreamingGetEveryLaterByte(VexaCore::IBytesHandler* list,
                                                         RawConnection& peer, size_t total,
                                                         int receivers);

}   // namespace VexaTest
