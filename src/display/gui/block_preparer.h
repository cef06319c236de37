#pragma once
// Has a running view's new block made off the user-interface thread: the spectrum charts'
// points or the channels' statistics (ViewBlockCache::Prepare) on a thread of its own, handed
// to the view's cache when done, after which the view repaints (prepared()).
//
// Threads: the object lives on the user-interface thread, like its view and cache. The job gets
// its inputs by value and reads only the record under its locks; its result comes back through
// a std::future, which a 5 ms timer on this thread looks at while the job runs (a plain future
// keeps the hand-over visible to the thread sanitizer, which Qt's own pool is not). Destroying
// the object waits for a job under way (at 2^20 samples under 0.2 s) and drops its result.
#include <QObject>
#include <QTimer>
#include <future>
#include <memory>

#include "display/gui/view_block_cache.h"

class BlockPreparer : public QObject {
    Q_OBJECT
public:
    BlockPreparer(ViewBlockCache& cache, QObject* parent);
    ~BlockPreparer() override;

    // Starts making what `inputs` want of the record's block; false while one is under way.
    bool Launch(ViewBlockCache::LiveInputs inputs);
    // From Launch until the result is in the cache.
    bool Busy() const { return m_job.valid(); }

signals:
    void prepared();  // the cache holds what was made

private:
    void Poll();

    ViewBlockCache& m_cache;
    std::future<std::shared_ptr<ViewBlockCache::Prepared>> m_job;
    QTimer m_poll;
};
