#pragma once
// Locks with the names and the behaviour the measurement code is written against:
// a critical section is a plain mutex; a CSingleLock takes it (waiting as long as needed)
// and releases it at the latest when it goes out of scope.
#include <mutex>

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    std::mutex& Native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* section, bool initialLock = false)
        : m_lock(section->Native(), std::defer_lock) {
        if (initialLock) Lock();
    }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    bool Lock() {
        if (!m_lock.owns_lock()) m_lock.lock();
        return true;
    }
    bool Unlock() {
        if (m_lock.owns_lock()) m_lock.unlock();
        return true;
    }
    bool IsLocked() const { return m_lock.owns_lock(); }

private:
    std::unique_lock<std::mutex> m_lock;
};
