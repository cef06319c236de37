/*
 * Turns a stored chunk back into plain values by walking its filter list from last to first, since
 * the filter applied last has to come off first. All steps work on the one vector passed in:
 * inflating and unshuffling swap in a new buffer, the checksum is compared and then cut off the
 * end. The first failure ends the walk and can leave the vector partly undone, so its contents
 * mean nothing after false.
 */
#include "storage/chunk_filters.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace {

bool Inflate(std::vector<std::uint8_t>& bytes, std::size_t chunkBytes) {
    // zlib counts available bytes in unsigned int, so larger sizes are refused before the casts
    // could cut them short.
    if (bytes.size() > UINT_MAX || chunkBytes > UINT_MAX) return false;
    std::vector<std::uint8_t> out(chunkBytes);
    z_stream z{};
    z.next_in = bytes.data();
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflateInit(&z) != Z_OK) return false;
    // One call with room for exactly one chunk: a stream that has more to give is refused
    // without producing it.
    const int status = inflate(&z, Z_FINISH);
    // A stream that ends early gives too few bytes, and one with more to give cannot reach its end
    // in this room.
    const bool whole = status == Z_STREAM_END && z.total_out == chunkBytes;
    inflateEnd(&z);
    if (!whole) return false;
    bytes.swap(out);
    return true;
}

// The shuffled form holds byte 0 of every element, then byte 1 of every element, and so on: with
// two-byte elements a and b, a0 b0 a1 b1 becomes a0 a1 b0 b1.
void Unshuffle(std::vector<std::uint8_t>& bytes, std::size_t elementSize) {
    const std::size_t count = bytes.size() / elementSize;
    if (elementSize <= 1 || count <= 1) return;
    std::vector<std::uint8_t> out(bytes.size());
    for (std::size_t b = 0; b < elementSize; ++b) {
        const std::uint8_t* plane = bytes.data() + b * count;
        for (std::size_t i = 0; i < count; ++i) out[i * elementSize + b] = plane[i];
    }
    // Bytes beyond the last whole element are kept as they are.
    std::memcpy(out.data() + count * elementSize, bytes.data() + count * elementSize,
                bytes.size() % elementSize);
    bytes.swap(out);
}

bool CheckFletcher32(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4) return false;
    const std::size_t size = bytes.size() - 4;
    const std::uint8_t* c = bytes.data() + size;
    const std::uint32_t stored = static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                                 static_cast<std::uint32_t>(c[2]) << 16 |
                                 static_cast<std::uint32_t>(c[3]) << 24;
    const std::uint32_t sum = Fletcher32(bytes.data(), size);
    // Files of old HDF5 versions kept the checksum with the bytes of each half swapped.
    const std::uint32_t swapped = ((sum & 0x00ff00ffu) << 8) | ((sum & 0xff00ff00u) >> 8);
    if (stored != sum && stored != swapped) return false;
    bytes.resize(size);
    return true;
}

}  // namespace

std::uint32_t Fletcher32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum1 = 0;
    std::uint32_t sum2 = 0;
    std::size_t words = size / 2;
    while (words > 0) {
        // After 360 words of 0xffff sum2 is near 4.28e9, just under 2^32; a longer block could
        // overflow before the folding below.
        std::size_t block = words > 360 ? 360 : words;
        words -= block;
        do {
            sum1 += static_cast<std::uint32_t>(data[0]) << 8 | data[1];
            data += 2;
            sum2 += sum1;
        } while (--block);
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    // An odd last byte counts as the high half of a word: bytes 01 02 03 add 0x0102 and 0x0300,
    // giving 0x05040402.
    if (size % 2) {
        sum1 += static_cast<std::uint32_t>(*data) << 8;
        sum2 += sum1;
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    // One fold can leave a carry above bit 15; the second clears it before the halves are joined.
    sum1 = (sum1 & 0xffff) + (sum1 >> 16);
    sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    return sum2 << 16 | sum1;
}

bool UndoChunkFilters(std::vector<std::uint8_t>& stored, const std::vector<int>& filters,
                      std::uint32_t skipped, std::size_t chunkBytes, std::size_t elementSize) {
    // A shift by 32 or more would be undefined on the 32-bit mask.
    if (filters.size() > 32) return false;
    for (std::size_t k = filters.size(); k-- > 0;) {
        if (skipped & (1u << k)) continue;
        switch (filters[k]) {
            case kFilterDeflate:
                if (!Inflate(stored, chunkBytes)) return false;
                break;
            case kFilterShuffle:
                Unshuffle(stored, elementSize);
                break;
            case kFilterFletcher32:
                if (!CheckFletcher32(stored)) return false;
                break;
            default:
                return false;
        }
    }
    // Without an inflate step, nothing above has compared the size with chunkBytes.
    return stored.size() == chunkBytes;
}
