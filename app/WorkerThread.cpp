/*
 * Hands jobs to one thread through a single slot, FJob, which FLock guards and FWake announces.
 */
#include "app/WorkerThread.h"

namespace zyn {

TWorkerThread::~TWorkerThread() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStop = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void TWorkerThread::Post(std::function<void()> Job) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FJob = std::move(Job);
    }
    if (!FThread.joinable())
        FThread = std::thread([this] { Loop(); });
    FWake.notify_one();
}

void TWorkerThread::Loop() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStop || FJob; });
        // Testing FJob, not FStop, lets a job posted just before the destructor still run.
        if (!FJob)
            return; // stopping, no job left
        std::function<void()> job = std::move(FJob);
        FJob = nullptr;
        // Unlocked during the job, so Post and the destructor can take FLock.
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace zyn
