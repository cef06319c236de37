#pragma once
// Memory for a measurement's arrays (MeasurementData). An opened file or a taken snapshot is
// tens of megabytes written once into new memory, and on a virtual machine a first write to a
// 4 KiB page costs more than copying the page: reading 2^20 samples in two channels into
// arrays from the C library's heap took some 30 ms, into 2 MiB pages 5 ms. So a large array
// gets a mapping of its own, aligned to 2 MiB and hinted into huge pages, and gives it back
// to the system when it is freed (the heap would keep its pages, with their page tables, and
// every fork of a reading child would copy those). Small arrays come from the allocator as
// any vector's do. Only where the values live changes: they are constructed, copied and
// compared as in a std::vector<double>.
//
// Thread rules: none of its own; as the C library's allocator.
#include <cstddef>
#include <new>
#include <vector>

// Arrays from this size on get a mapping of their own.
inline constexpr std::size_t kValueMappingFrom = std::size_t{1} << 20;

// Memory for `bytes`; throws std::bad_alloc when there is none.
void* AllocateValueMemory(std::size_t bytes);
// Gives back what AllocateValueMemory(bytes) returned, with the same `bytes`.
void FreeValueMemory(void* memory, std::size_t bytes) noexcept;

template <class T>
struct ValueAllocator {
    using value_type = T;
    ValueAllocator() noexcept = default;
    template <class U>
    ValueAllocator(const ValueAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateValueMemory(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeValueMemory(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ValueAllocator<U>&) const noexcept {
        return true;
    }
};

// A measurement's array of numbers.
using Values = std::vector<double, ValueAllocator<double>>;
