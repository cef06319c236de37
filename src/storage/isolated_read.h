#pragma once
// Reading a file in a child process and handing the result back as bytes: for the readers of
// sweep and log files, whose HDF5 calls on outside bytes may crash, hang or run away with
// memory just as a measurement file's may (reader_process.h). The child runs the reader and
// writes what it found into a shared area through a ResultWriter; the program reads it back
// through a ResultReader, which checks every length against what the area holds, so a child
// that wrote nonsense gives a refusal, never an overrun.
//
// Thread rules: as RunInChild, one call at a time, from the thread that uses HDF5.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ResultWriter {
public:
    ResultWriter(std::uint8_t* data, std::size_t capacity) : m_data(data), m_capacity(capacity) {}
    void Word(std::uint64_t v);
    void Int(long long v) { Word(static_cast<std::uint64_t>(v)); }
    void Double(double v);
    void Text(const std::string& s);
    void Doubles(const std::vector<double>& values);
    // false once something did not fit: the result is then not handed back at all.
    bool ok() const { return m_ok; }
    std::size_t used() const { return m_used; }

private:
    bool Put(const void* bytes, std::size_t size);
    std::uint8_t* m_data;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    bool m_ok = true;
};

class ResultReader {
public:
    ResultReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t Word();
    long long Int() { return static_cast<long long>(Word()); }
    double Double();
    std::string Text();
    std::vector<double> Doubles();
    // false once a read ran past the result or a length was out of bounds.
    bool ok() const { return m_ok; }

private:
    bool Get(void* bytes, std::size_t size);
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
    bool m_ok = true;
};

// Runs `read` in a child with the measurement reader's limits and an area of `areaBytes`
// (reserved, committed only as written). `load` then takes the result apart in the program.
// false with the reason when no child could be started, the child stopped (a crash, the time
// or memory limit: "the file is damaged (the HDF5 library stopped on it)"), the result did not
// fit, or `load` refused it.
bool ReadInChild(std::size_t areaBytes, const std::function<void(ResultWriter&)>& read,
                 const std::function<bool(ResultReader&)>& load, std::string& reason);
