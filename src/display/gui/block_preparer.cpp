// A view's new block made on a thread of the view's own and handed to its cache.
#include "display/gui/block_preparer.h"

#include <new>
#include <system_error>

BlockPreparer::BlockPreparer(ViewBlockCache& cache, QObject* parent) : QObject(parent), m_cache(cache) {
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &BlockPreparer::Poll);
}

BlockPreparer::~BlockPreparer() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool BlockPreparer::Launch(ViewBlockCache::LiveInputs inputs) {
    if (m_busy) return false;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread(&BlockPreparer::Serve, this);
        } catch (const std::system_error&) {
            return false;  // no thread to be had: the paint makes the block itself
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(inputs);
        m_reuse = std::move(m_spare);
        m_finished = false;
    }
    m_wake.notify_one();
    m_busy = true;
    m_poll.start();
    return true;
}

void BlockPreparer::Poll() {
    std::shared_ptr<ViewBlockCache::Prepared> result;
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished) return;
        m_finished = false;
        result = std::move(m_result);
    }
    m_poll.stop();
    if (result) {
        m_cache.Install(*result);
        m_spareFrequencies = std::move(result->frequencies);
        m_spare = std::move(result);
    }
    m_busy = false;
    emit prepared();
}

void BlockPreparer::Serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_job.has_value(); });
        if (m_quit) return;
        ViewBlockCache::LiveInputs inputs = std::move(*m_job);
        std::shared_ptr<ViewBlockCache::Prepared> reuse = std::move(m_reuse);
        m_job.reset();
        lock.unlock();
        std::shared_ptr<ViewBlockCache::Prepared> result;
        try {
            result = ViewBlockCache::Prepare(inputs, std::move(reuse));
            result->frequencies = std::move(inputs.frequencies);
        } catch (const std::bad_alloc&) {
            // No memory for the block's copies: the paint makes it itself (or reports the shortage).
        }
        lock.lock();
        m_result = std::move(result);
        m_finished = true;
    }
}
