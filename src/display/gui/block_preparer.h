#pragma once
// Has a running view's new block made off the user-interface thread: the spectrum charts'
// points or the channels' statistics (ViewBlockCache::Prepare) on a thread of the view's own,
// handed to the view's cache when done, after which the view repaints (prepared()).
//
// Threads: the object lives on the user-interface thread, like its view and cache. Its thread
// starts with the first job and sleeps between jobs (one thread for the view's life keeps the
// allocator's memory of one block for the next instead of a new thread's each time). A job
// gets its inputs by value and reads only the record under its locks. The hand-over (inputs in,
// result out) goes through m_mutex; a 5 ms timer on the user-interface thread looks for the
// result while a job runs. Destroying the object waits for a job under way (at 2^20 samples
// under 0.2 s) and drops its result.
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "display/gui/view_block_cache.h"

class BlockPreparer : public QObject {
    Q_OBJECT
public:
    BlockPreparer(ViewBlockCache& cache, QObject* parent);
    ~BlockPreparer() override;

    // Starts making what `inputs` want of the record's block; false while one is under way.
    bool Launch(ViewBlockCache::LiveInputs inputs);
    // Storage for the next LiveInputs::frequencies: the last job's, handed back.
    std::vector<double> SpareFrequencies() { return std::move(m_spareFrequencies); }
    // From Launch until the result is in the cache.
    bool Busy() const { return m_busy; }

signals:
    void prepared();  // the cache holds what was made

private:
    void Poll();
    void Serve();

    ViewBlockCache& m_cache;
    bool m_busy = false;  // user-interface thread only, like the two spares:
    // the arrays of the block the last result replaced, and the last job's frequencies, reused
    // by the next job (ViewBlockCache::Install)
    std::shared_ptr<ViewBlockCache::Prepared> m_spare;
    std::vector<double> m_spareFrequencies;
    QTimer m_poll;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // [m_mutex]
    std::optional<ViewBlockCache::LiveInputs> m_job;
    std::shared_ptr<ViewBlockCache::Prepared> m_reuse;  // the spare, handed to the job
    std::shared_ptr<ViewBlockCache::Prepared> m_result;
    bool m_finished = false;
    bool m_quit = false;
};
