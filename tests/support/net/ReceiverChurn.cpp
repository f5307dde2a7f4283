#include "support/net/ReceiverChurn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/net/NetTestHelpers.h"
#include "support/net/RawPeer.h"

namespace VexaTest {

namespace {

// A receiver entry that a list can find again (BytesHandlerInfo never matches), so the test can
// remove its receivers before they go.
class CollectorEntry : public VexaCore::IBytesHandlerInfo
{
public:
    explicit CollectorEntry(ByteCollector* collector) : collector_(collector) {}
    void Handle(const char* bytes, int count) override { collector_->Take(bytes, count); }
    bool IsTheSameAs(const VexaCore::IBytesHandlerInfo* other) const override
    {
        const auto* entry = dynamic_cast<const CollectorEntry*>(other);
        return entry != nullptr && entry->collector_ == collector_;
    }

private:
    ByteCollector* collector_;
};

// The receivers of one run, taken out of the list before they go, also when a check ends the
// run early; each Remove waits for a delivery still inside its entry.
struct Receivers
{
    VexaCore::IBytesHandler* list;
    std::vector<std::unique_ptr<ByteCollector>> collectors;

    ~Receivers()
    {
        for (const auto& collector : collectors) {
            CollectorEntry probe(collector.get());
            list->Remove(&probe);
        }
    }
};

}   // namespace

void ExpectReceiversAddedWhileStreamingGetEveryLaterByte(VexaCore::IBytesHandler* list,
                                                         RawConnection& peer, size_t total,
                                                         int receivers)
{
    constexpr size_t ChunkBytes = 16384;
    const size_t finalChunk = std::min(total / 4, size_t{65536});
    const std::vector<char> pattern = PatternBytes(total);
    Receivers subscribed{list, {}};
    std::vector<std::unique_ptr<ByteCollector>>& collectors = subscribed.collectors;
    auto addReceiver = [&] {
        collectors.push_back(std::make_unique<ByteCollector>());
        list->Add(new CollectorEntry(collectors.back().get()));
    };
    addReceiver();   // before the stream: it must see every byte

    std::latch addsDone(1);
    std::thread sender([&] {
        const size_t bulk = total - finalChunk;
        for (size_t at = 0; at < bulk; at += ChunkBytes) {
            size_t n = std::min(ChunkBytes, bulk - at);
            if (!peer.Send(RawBytes(pattern.begin() + static_cast<long>(at),
                                    pattern.begin() + static_cast<long>(at + n))))
                break;
        }
        addsDone.wait();
        peer.Send(RawBytes(pattern.begin() + static_cast<long>(bulk), pattern.end()));
    });
    // Each Add lands while bytes arrive: the next one waits until more of the stream came.
    const size_t step = (total - finalChunk) / static_cast<size_t>(receivers + 1);
    for (int i = 1; i < receivers; ++i) {
        collectors.front()->WaitForBytes(step * static_cast<size_t>(i), 10000);
        addReceiver();
    }
    addsDone.count_down();
    sender.join();

    // Delivery runs entry by entry, so a later receiver may still be taking the last run when
    // the first has it all: wait until each one ends where the stream ends.
    const size_t tail = std::min(total, size_t{8});
    auto endsLikeTheStream = [&](const std::vector<uint8_t>& got) {
        return got.size() >= finalChunk &&
            std::equal(got.end() - static_cast<long>(tail), got.end(),
                       pattern.end() - static_cast<long>(tail),
                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    };
    for (size_t i = 0; i < collectors.size(); ++i) {
        SCOPED_TRACE("receiver " + std::to_string(i));
        EXPECT_TRUE(collectors[i]->WaitUntil(endsLikeTheStream, 10000));
        const std::vector<uint8_t> got = collectors[i]->Bytes();
        ASSERT_LE(got.size(), total);
        if (i == 0) {
            EXPECT_EQ(got.size(), total);
        }
        EXPECT_TRUE(std::equal(got.begin(), got.end(),
                               pattern.end() - static_cast<long>(got.size()),
                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
            << "not the tail of the stream (" << got.size() << " bytes)";
    }
}

}   // namespace VexaTest
