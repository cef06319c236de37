#pragma once
// Undoing the filters of one stored HDF5 chunk ourselves, for the three lossless filters every
// HDF5 build has (deflate, shuffle, Fletcher-32), so that the reader never runs HDF5's own
// deflate decoder: that one grows its buffer until the stream ends, and a chunk of a few
// kilobytes can inflate to gigabytes. Here a chunk never becomes larger than its own size.
//
// Pure functions over bytes, no HDF5 calls.
#include <cstddef>
#include <cstdint>
#include <vector>

// HDF5's identifiers of the filters (H5Zpublic.h).
inline constexpr int kFilterDeflate = 1;
inline constexpr int kFilterShuffle = 2;
inline constexpr int kFilterFletcher32 = 3;

// `stored` holds a chunk as the file keeps it; `filters` the dataset's pipeline in the order
// the writer applied it; bit i of `skipped` set where filter i was not applied to this chunk.
// On success `stored` holds exactly `chunkBytes` bytes of values of `elementSize` bytes each.
// false for a filter not listed above, a checksum that does not match, a stream that does not
// inflate to exactly `chunkBytes`, or any other damage.
bool UndoChunkFilters(std::vector<std::uint8_t>& stored, const std::vector<int>& filters,
                      std::uint32_t skipped, std::size_t chunkBytes, std::size_t elementSize);

// HDF5's Fletcher-32 checksum of `size` bytes (as H5_checksum_fletcher32 computes it).
std::uint32_t Fletcher32(const std::uint8_t* data, std::size_t size);
