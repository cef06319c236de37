#include "engine/value_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whole pages, not whole huge pages: the last part of an array that does not fill 2 MiB stays
// in small pages rather than holding memory the array does not use (an array of 1 MiB would
// otherwise cost 2).
std::size_t MappedBytes(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) & ~(page - 1);
}

}  // namespace

void* AllocateValueMemory(std::size_t bytes) {
    if (bytes < kValueMappingFrom) return ::operator new(bytes);
    const std::size_t mapped = MappedBytes(bytes);
    if (mapped < bytes || mapped > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
    // One huge page more than needed, so that a 2 MiB boundary lies within; the ends around
    // the aligned part go back at once. The kernel then gives each whole 2 MiB of the array
    // one fault, or 512 where it has no huge page free (the hint is only a hint).
    void* p = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const auto aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) ::munmap(p, aligned - begin);
    const auto end = begin + mapped + kHugePage;
    if (end > aligned + mapped) ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeValueMemory(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes < kValueMappingFrom) {
        ::operator delete(memory);
        return;
    }
    ::munmap(memory, MappedBytes(bytes));
}
