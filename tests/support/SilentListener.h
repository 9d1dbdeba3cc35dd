#pragma once
// A loopback listener that never accepts, for waits that never end by
// themselves: with its backlog left open, connects complete but nothing is
// ever read (a peer that takes no bytes, so a large send blocks); with its
// backlog filled, further connects never complete.
#include <cstdint>
#include <vector>

namespace zyn::test {

class TSilentListener {
public:
    enum TMode : std::uint8_t { smTakesNoBytes, smNeverConnects };
    explicit TSilentListener(TMode Mode);
    ~TSilentListener();
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;

    std::uint16_t Port() const { return FPort; }
    // False when this system completed every connect to a full backlog
    // (smNeverConnects could not be set up; the test should skip).
    bool Ready() const { return FReady; }

private:
    int FFd = -1;
    std::uint16_t FPort = 0;
    bool FReady = false;
    std::vector<int> FFillers;
};

} // namespace zyn::test
