#pragma once
// One long-lived thread that runs jobs one after the other. The window's
// exchanges run on it rather than on a new thread each: the memory a
// listing allocates then comes from the same heap arena every time, warm,
// instead of a fresh one that each new thread would fault in anew.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zyn {

class TWorkerThread {
public:
    TWorkerThread() = default;
    // Waits for the job that runs, then ends the thread.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs Job on the thread, started at the first call. One job at a time:
    // the caller waits for the job's end (the job tells it) before the next
    // Post. Job must not raise. Raises std::system_error when no thread can
    // be started.
    void Post(std::function<void()> Job);

private:
    void Loop();

    std::mutex FLock;
    std::condition_variable FWake;
    std::function<void()> FJob;
    bool FStop = false;
    std::thread FThread;
};

} // namespace zyn
