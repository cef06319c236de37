#pragma once
// Small pieces of the HDF5 C library shared by the measurement, response and log files (not
// part of the library's API).
#include <hdf5.h>

#include <string>

namespace h5 {

// The first bytes of every HDF5 file that keeps its superblock at the start, as ours do.
inline constexpr unsigned char kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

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
    // Closes what it holds and takes `id` (closed by the same function) instead.
    void Reset(hid_t id = -1) {
        if (m_id >= 0 && m_close != nullptr) m_close(m_id);
        m_id = id;
    }
    hid_t get() const { return m_id; }
    bool ok() const { return m_id >= 0; }

private:
    hid_t m_id = -1;
    herr_t (*m_close)(hid_t) = nullptr;
};

// HDF5 prints its error stack to stderr by default; our callers report the reason themselves.
inline void Quiet() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// Writes `value` as a scalar variable-length UTF-8 text attribute (h5py reads it as str).
inline bool WriteTextAttribute(hid_t loc, const char* name, const std::string& value) {
    Id type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!type.ok() || H5Tset_size(type.get(), H5T_VARIABLE) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0)
        return false;
    Id space(H5Screate(H5S_SCALAR), H5Sclose);
    Id attr(H5Acreate2(loc, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    const char* text = value.c_str();
    return attr.ok() && H5Awrite(attr.get(), type.get(), &text) >= 0;
}

}  // namespace h5
