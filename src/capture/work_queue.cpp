// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/work_queue.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace vz::capture {

// Runs posted jobs on a fixed set of threads, which take them in posting order from a bounded
// queue. post() blocks while the queue is full and wait() until nothing is queued or running; both
// rethrow the first failure a job left, after which further posts are ignored. One mutex guards
// the queue and its flags, and jobs run outside it.
WorkQueue::WorkQueue(int threads, std::size_t bound, const char* name)
    : bound_(std::max<std::size_t>(bound, 1)) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
        threads_.emplace_back([this] { work(); });
        pthread_setname_np(threads_.back().native_handle(), name);
    }
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Jobs not yet started are dropped; the joins wait only for those running.
        jobs_.clear();
    }
    posted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkQueue::rethrow() {
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        stopping_ = true;  // a failed queue takes nothing more
        std::rethrow_exception(failure);
    }
}

void WorkQueue::post(Job job) {
    std::unique_lock lock(mutex_);
    if (jobs_.size() >= bound_) {
        waiting_for_room_ = true;
        // Resumes at half the bound rather than at the first free place, to wake less often: with
        // a bound of 8, it sleeps at 8 and goes on at 4.
        done_.wait(lock, [this] { return jobs_.size() <= bound_ / 2 || failure_; });
        waiting_for_room_ = false;
    }
    rethrow();
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    lock.unlock();
    posted_.notify_one();
}

void WorkQueue::wait() {
    std::unique_lock lock(mutex_);
    waiting_for_all_ = true;
    done_.wait(lock, [this] { return (jobs_.empty() && running_ == 0) || failure_; });
    waiting_for_all_ = false;
    rethrow();
}

// Under mutex_: whether the poster waits for what just happened.
bool WorkQueue::poster_wanted() const {
    return failure_ || (waiting_for_room_ && jobs_.size() <= bound_ / 2) ||
           (waiting_for_all_ && jobs_.empty() && running_ == 0);
}

void WorkQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        const bool wanted = poster_wanted();
        lock.unlock();
        if (wanted) done_.notify_all();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // Releases what the job holds outside the lock and before running_ drops, so a normal
        // return from wait() means it is gone.
        job = nullptr;
        lock.lock();
        --running_;
        // Later failures are discarded, as are the jobs still queued.
        if (failure && !failure_ && !stopping_) {
            failure_ = failure;
            jobs_.clear();
        }
        if (poster_wanted()) done_.notify_all();
    }
}

int usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace vz::capture
