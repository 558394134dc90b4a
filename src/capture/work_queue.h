// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs run on threads of their own, taken in the order they were posted, at
// most `bound` waiting: the poster waits for room, so a slow consumer holds
// the producer back instead of piling up memory. A poster that found the
// queue full waits until it is half empty, so it is woken once for many jobs,
// not for each. With one thread the jobs run one after another in order. One
// thread posts and waits. The first job to throw stops the queue: the jobs
// after it are dropped, and the exception comes out of the next post() or
// wait() on the poster's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vz::capture {

class WorkQueue {
public:
    using Job = std::function<void()>;

    // `name` (at most 15 characters) names the threads, as top -H and
    // debuggers show them.
    WorkQueue(int threads, std::size_t bound, const char* name);
    // Drops the jobs not yet started and waits for those running.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(Job job);
    // Waits until every job posted so far has run.
    void wait();

private:
    void work();
    void rethrow();  // under mutex_
    bool poster_wanted() const;

    std::mutex mutex_;
    std::condition_variable posted_;  // a job or the stop for the threads
    std::condition_variable done_;    // room, or the queue ran dry, for the poster
    std::deque<Job> jobs_;
    std::size_t bound_;
    std::size_t running_ = 0;
    bool waiting_for_room_ = false;  // the poster
    bool waiting_for_all_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// The cores this process may run on (a CPU set can be narrower than the machine).
int usable_cores();

}  // namespace vz::capture
