#pragma once
// Small pieces of HDF5 shared by the log's writer and reader (not part of the library's API).
#include <hdf5.h>

#include <string>

namespace log_hdf5 {

// Closes an HDF5 identifier when it goes out of scope.
class Id {
public:
    Id() = default;
    Id(hid_t id, herr_t (*close)(hid_t)) : m_id(id), m_close(close) {}
    ~Id() { Reset(); }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    Id(Id&& other) noexcept : m_id(other.m_id), m_close(other.m_close) { other.m_id = -1; }
    Id& operator=(Id&& other) noexcept {
        if (this != &other) {
            Reset();
            m_id = other.m_id;
            m_close = other.m_close;
            other.m_id = -1;
        }
        return *this;
    }
    void Reset() {
        if (m_id >= 0 && m_close != nullptr) m_close(m_id);
        m_id = -1;
    }
    hid_t get() const { return m_id; }
    bool ok() const { return m_id >= 0; }

private:
    hid_t m_id = -1;
    herr_t (*m_close)(hid_t) = nullptr;
};

// HDF5 prints its error stack to stderr by default; our callers report the reason themselves.
inline void Quiet() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// The liveness lock: a writer holds an open-file-description write lock on the whole log for
// as long as it has it open. The kernel drops it when the writer goes, however it goes
// (kill -9 included), so a reader can tell a live log from one left behind by a crash.
// (HDF5's own flock is a different kind of lock and does not interfere.)
bool HoldWriterLock(int fd);
bool WriterHoldsLock(int fd);

}  // namespace log_hdf5
