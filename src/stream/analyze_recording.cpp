// SPDX-License-Identifier: Apache-2.0
// The pipeline: the calling thread reads, converts and demodulates in order
// (the demodulator's state runs from block to block) and decodes the RDS
// (whose loops and block grid do likewise); worker threads, each
// with its own analyzer, measure the blocks in parallel; the results are
// gathered in block order, so they are those of a single thread.
#include "stream/block_analyzer.hpp"
#include "stream/rds_tracker.hpp"
#include "stream/recording_figures.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace fmana::stream {
namespace {

// One block on its way through the pipeline. In the parallel run the reader fills block and rds
// before queueing it, one worker then writes figures and totals, and taken and done, guarded by
// the mutex once queued, mark these handovers.
struct Job {
    MultiplexBlock block;
    BlockFigures figures;
    BlockTotals totals;
    RdsBlockCounts rds;
    bool taken = false;
    bool done = false;
};

// Runs only on the calling thread, one block at a time in block order, so the accumulator and the
// callbacks need no locking.
class Gatherer {
public:
    Gatherer(MultiplexBlockSource& source, const AnalysisOptions& options, RecordingReport& report)
        : source_(source), options_(options), report_(report) {}

    void take(const BlockFigures& figures, const BlockTotals& totals, const RdsBlockCounts& rds) {
        accumulator_.add(figures, totals);
        block_ = figures;
        // The RDS counts come from the tracker, not the analyzer, so they are filled in after the
        // copy above, which would overwrite them.
        block_.rds_blocks_sent = rds.sent;
        block_.rds_blocks_received = rds.received;
        block_.rds_block_error_rate = rds_block_error_rate(rds.sent, rds.received, rds.synchronised);
        if (options_.block) {
            options_.block(block_);
        }
        if (options_.keep_blocks) {
            report_.blocks.push_back(block_);
        }
        if (options_.progress) {
            // The second argument is the end of this block: start 2.0 s and duration 0.5 s give
            // 2.5 s. In a parallel run the source may already have read further blocks.
            options_.progress(source_.progress(), figures.start_s + figures.duration_s);
        }
    }
    [[nodiscard]] RecordingFigures finish() const { return accumulator_.finish(); }

private:
    MultiplexBlockSource& source_;
    const AnalysisOptions& options_;
    RecordingReport& report_;
    RecordingAccumulator accumulator_;
    BlockFigures block_;
};

void run_single(MultiplexBlockSource& source, RdsTracker& rds, Gatherer& gatherer) {
    BlockAnalyzer analyzer;
    Job job;
    while (source.next(job.block)) {
        job.rds = rds.process(job.block.multiplex_hz);
        analyzer.analyze(job.block, job.figures, job.totals);
        gatherer.take(job.figures, job.totals, job.rds);
    }
}

void run_parallel(MultiplexBlockSource& source, RdsTracker& rds, Gatherer& gatherer, unsigned threads) {
    // Bounds the blocks held in memory while keeping work queued for the workers: 4 threads allow
    // 8 jobs.
    const std::size_t in_flight = 2 * static_cast<std::size_t>(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Job>> jobs;  // in block order
    bool stopping = false;

    auto work = [&] {
        BlockAnalyzer analyzer;
        std::unique_lock lock(mutex);
        while (true) {
            Job* job = nullptr;
            // The predicate also picks the job: the oldest untaken one. Stopping counts only when
            // none is left, so job stays null only at shutdown, and blocks still queued are
            // analyzed first.
            changed.wait(lock, [&] {
                for (const auto& candidate : jobs) {
                    if (!candidate->taken) {
                        job = candidate.get();
                        return true;
                    }
                }
                return stopping;
            });
            if (job == nullptr) {
                return;
            }
            job->taken = true;
            lock.unlock();
            analyzer.analyze(job->block, job->figures, job->totals);
            lock.lock();
            job->done = true;
            // Workers and the gathering thread wait on the same condition, so waking just one
            // could miss the thread that needs this result.
            changed.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    auto stop = [&] {
        {
            const std::lock_guard guard(mutex);
            stopping = true;
        }
        changed.notify_all();
        // Clearing joins the threads. The mutex must be free by now, since each worker needs it to
        // see stopping and return.
        workers.clear();
    };
    try {
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back(work);
        }
        // Gathered jobs are reused for later blocks; only the calling thread touches this list.
        std::vector<std::unique_ptr<Job>> spare;
        bool more = true;
        while (more || !jobs.empty()) {
            if (more) {
                std::unique_ptr<Job> job;
                if (!spare.empty()) {
                    job = std::move(spare.back());
                    spare.pop_back();
                } else {
                    job = std::make_unique<Job>();
                }
                more = source.next(job->block);
                if (more) {
                    job->rds = rds.process(job->block.multiplex_hz);
                    // A reused job still carries done from its previous block and would be
                    // gathered with old figures.
                    job->taken = false;
                    job->done = false;
                    const std::lock_guard guard(mutex);
                    jobs.push_back(std::move(job));
                    changed.notify_all();
                }
            }
            std::unique_lock lock(mutex);
            // With the queue full or the source at its end, the loop waits for the oldest block;
            // otherwise it gathers that block only if finished, and reads on.
            const bool full = jobs.size() >= in_flight || !more;
            if (jobs.empty() || (!full && !jobs.front()->done)) {
                continue;
            }
            // Waiting for the front alone keeps block order; later blocks that finish sooner stay
            // queued.
            changed.wait(lock, [&] { return jobs.front()->done; });
            std::unique_ptr<Job> front = std::move(jobs.front());
            jobs.pop_front();
            // The callbacks run without the mutex, so a slow one does not hold up the workers.
            lock.unlock();
            gatherer.take(front->figures, front->totals, front->rds);
            spare.push_back(std::move(front));
        }
    } catch (...) {
        // Without this, unwinding would join workers that wait forever for a job.
        stop();
        throw;
    }
    stop();
}

}  // namespace

unsigned max_analysis_threads() noexcept {
    constexpr unsigned kAtLeast = 64;
    constexpr unsigned kPerCore = 4;
    // An unknown core count is reported as 0 and gives 64; 32 cores give 128.
    return std::max(kAtLeast, kPerCore * std::thread::hardware_concurrency());
}

RecordingReport analyze_recording(MultiplexBlockSource& source, const AnalysisOptions& options) {
    if (options.threads > max_analysis_threads()) {
        // Each thread costs a stack and its start-up; tens of thousands
        // took the system half a minute to create before any work began.
        throw std::invalid_argument(std::to_string(options.threads) + " threads are more than the " +
                                    std::to_string(max_analysis_threads()) +
                                    " a recording is measured with (4 per processor core, at least 64)");
    }
    RecordingReport report;
    report.source = source.info();
    Gatherer gatherer(source, options, report);
    // Tens of KB of fixed buffers: off the caller's stack, which may be a small thread stack.
    auto rds = std::make_unique<RdsTracker>();
    // Both 0 and 1 mean no worker threads.
    if (options.threads <= 1) {
        run_single(source, *rds, gatherer);
    } else {
        run_parallel(source, *rds, gatherer, options.threads);
    }
    report.figures = gatherer.finish();
    // Must follow the assignment above, which replaces all the figures.
    rds->finish(report.figures);
    return report;
}

}  // namespace fmana::stream
