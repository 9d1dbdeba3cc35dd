#pragma once
// A hook into every allocation of this program, for tests of what happens
// when memory runs out: once armed, the calling thread's Nth allocation
// throws std::bad_alloc, once. Other threads (a scripted server's) are not
// counted, so a run is the same whatever they do meanwhile.

namespace zyn::test {

class TFailingAllocation {
public:
    // Counts the calling thread's allocations from now on and fails the
    // FailAt-th; 0 only counts.
    explicit TFailingAllocation(long FailAt);
    // Disarms: allocations succeed again.
    ~TFailingAllocation();
    TFailingAllocation(const TFailingAllocation&) = delete;
    TFailingAllocation& operator=(const TFailingAllocation&) = delete;

    // The allocations counted so far (the failed one too).
    long Counted() const;
    // Whether the allocation to fail has come.
    bool Failed() const;
};

} // namespace zyn::test
