// A view's new block made on a thread of its own and handed to its cache.
#include "display/gui/block_preparer.h"

#include <chrono>

BlockPreparer::BlockPreparer(ViewBlockCache& cache, QObject* parent) : QObject(parent), m_cache(cache) {
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &BlockPreparer::Poll);
}

BlockPreparer::~BlockPreparer() {
    if (m_job.valid()) m_job.wait();
}

bool BlockPreparer::Launch(ViewBlockCache::LiveInputs inputs) {
    if (m_job.valid()) return false;
    try {
        m_job = std::async(std::launch::async, [inputs = std::move(inputs)] { return ViewBlockCache::Prepare(inputs); });
    } catch (const std::system_error&) {
        return false;  // no thread to be had: the paint makes the block itself
    }
    m_poll.start();
    return true;
}

void BlockPreparer::Poll() {
    if (!m_job.valid() || m_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    m_poll.stop();
    std::shared_ptr<ViewBlockCache::Prepared> result;
    try {
        result = m_job.get();
    } catch (const std::bad_alloc&) {
        // No memory for the block's copies: the paint makes it itself (or reports the shortage).
    }
    if (result) m_cache.Install(std::move(*result));
    emit prepared();
}
