#pragma once
// Has a running view's new block made off the user-interface thread: the spectrum charts'
// points or the channels' statistics (ViewBlockCache::Prepare) on Qt's thread pool, handed to
// the view's cache when done, after which the view repaints (prepared()).
//
// Threads: the object lives on the user-interface thread, like its view and cache; the job gets
// its inputs by value and reads only the record under its locks, and its result reaches the
// cache through the watcher's signal on this thread. A view that goes away with a job under
// way drops the result (the job ends on its own; nothing of the view is in it).
#include <QFutureWatcher>
#include <QObject>
#include <memory>

#include "display/gui/view_block_cache.h"

class BlockPreparer : public QObject {
    Q_OBJECT
public:
    BlockPreparer(ViewBlockCache& cache, QObject* parent);

    // Starts making what `inputs` want of the record's block; false while one is under way.
    bool Launch(ViewBlockCache::LiveInputs inputs);
    // From Launch until the result is in the cache.
    bool Busy() const { return m_busy; }

signals:
    void prepared();  // the cache holds what was made

private:
    ViewBlockCache& m_cache;
    bool m_busy = false;
    QFutureWatcher<std::shared_ptr<ViewBlockCache::Prepared>> m_watcher;
};
