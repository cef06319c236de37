// A view's new block made on the thread pool and handed to its cache.
#include "display/gui/block_preparer.h"

#include <QtConcurrent/QtConcurrentRun>

BlockPreparer::BlockPreparer(ViewBlockCache& cache, QObject* parent) : QObject(parent), m_cache(cache) {
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        const std::shared_ptr<ViewBlockCache::Prepared> result = m_watcher.result();
        if (result) m_cache.Install(std::move(*result));
        m_busy = false;
        emit prepared();
    });
}

bool BlockPreparer::Launch(ViewBlockCache::LiveInputs inputs) {
    if (m_busy) return false;
    m_busy = true;
    m_watcher.setFuture(QtConcurrent::run(
        [inputs = std::move(inputs)] { return ViewBlockCache::Prepare(inputs); }));
    return true;
}
