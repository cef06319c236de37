#include "display/lg_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// "%lg" is "%g" with precision 6: the value rounded to six significant digits, written in
// fixed notation when its decimal exponent X satisfies -4 <= X < 6 and in exponent form
// otherwise, trailing zeros of the fraction removed.
//
// std::to_chars(general, 6) gives exactly that text, but it is the whole cost of an export.
// For the values a measurement holds (1e-17 .. 1e27) the six digits come out of one
// correctly rounded multiplication by an exact power of ten instead: the product is off by
// at most half a unit in its last place (under 6e-11 for a product below 2^20), so its
// rounding to an integer is the rounding of the exact value unless the product lies within
// that distance of a half. Such values, ties among them, go to to_chars, as does everything
// outside the range where the powers of ten are exact.

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;
// Far wider than the product's rounding error and still hit by almost no value.
constexpr double kTieMargin = 1e-8;

// a * 10^n, correctly rounded, when 10^|n| is exact; false otherwise.
bool Scale(double a, int n, double& out) {
    if (n >= 0 && n <= kMaxExactPow10) {
        out = a * kPow10[n];
        return true;
    }
    if (n < 0 && -n <= kMaxExactPow10) {
        out = a / kPow10[-n];
        return true;
    }
    return false;
}

// The six significant digits of a > 0 and its decimal exponent; false where the quick
// route cannot be sure of the rounding.
bool SixDigits(double a, std::uint32_t& digits, int& exponent) {
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int binaryExponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    // floor(binaryExponent * log10(2)) (1262611 / 2^22 = 0.30102992), which is floor(log10(a))
    // or one less; corrected below from the scaled value.
    int x = (binaryExponent * 1262611) >> 22;
    double scaled;
    if (!Scale(a, 5 - x, scaled)) return false;
    if (scaled >= 1e6) {
        ++x;
        if (!Scale(a, 5 - x, scaled)) return false;
    } else if (scaled < 1e5) {
        --x;
        if (!Scale(a, 5 - x, scaled)) return false;
    }
    if (scaled < 1e5 || scaled >= 1e6) return false;
    const auto whole = static_cast<std::uint32_t>(scaled);  // floor, scaled being positive
    const double fraction = scaled - whole;                 // exact: both below 2^20
    if (std::fabs(fraction - 0.5) < kTieMargin) return false;
    digits = whole + (fraction > 0.5 ? 1 : 0);
    if (digits == 1000000) {  // 999999.5 and above round up into the next decade
        digits = 100000;
        ++x;
    }
    exponent = x;
    return true;
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Copies `count` (at most 6) of the digits at `digits`, moving a fixed 8 bytes so that the
// copy is a plain register move; the bytes beyond `count` are overwritten by what follows
// or lie past the end. `digits` has 8 readable bytes.
char* PutDigits(char* p, const char* digits, int count) {
    std::memcpy(p, digits, 8);
    return p + count;
}

char* PutSixDigits(char* p, bool negative, std::uint32_t value, int x, char separator) {
    char d[16] = {};
    std::memcpy(d, kPairs + 2 * (value / 10000), 2);
    std::memcpy(d + 2, kPairs + 2 * (value / 100 % 100), 2);
    std::memcpy(d + 4, kPairs + 2 * (value % 100), 2);
    int significant = 6;
    while (significant > 1 && d[significant - 1] == '0') --significant;

    if (negative) *p++ = '-';
    if (x >= 0 && x < 6) {
        const int whole = x + 1;  // every digit before the point is written, zeros too
        p = PutDigits(p, d, whole);
        if (significant > whole) {
            *p++ = separator;
            p = PutDigits(p, d + whole, significant - whole);
        }
    } else if (x < 0 && x >= -4) {
        std::memcpy(p, "0.0000", 6);
        p[1] = separator;
        p = PutDigits(p + 1 - x, d, significant);
    } else {
        *p++ = d[0];
        if (significant > 1) {
            *p++ = separator;
            p = PutDigits(p, d + 1, significant - 1);
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const int e = x < 0 ? -x : x;  // at least two digits, as printf writes them
        if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
        std::memcpy(p, kPairs + 2 * (e % 100), 2);
        p += 2;
    }
    return p;
}

}  // namespace

char* PutLg(char* dst, double value, char separator) {
    if (!std::isfinite(value)) {
        // Spelled out so the text is glibc's printf's with any standard library.
        const char* text =
            std::isinf(value) ? (value < 0 ? "-inf" : "inf") : (std::signbit(value) ? "-nan" : "nan");
        const std::size_t n = std::strlen(text);
        std::memcpy(dst, text, n);
        return dst + n;
    }
    std::uint32_t digits;
    int exponent;
    if (value != 0.0 && SixDigits(std::fabs(value), digits, exponent)) {
        return PutSixDigits(dst, value < 0, digits, exponent, separator);
    }
    char* end = std::to_chars(dst, dst + kMaxLgChars, value, std::chars_format::general, 6).ptr;
    if (separator != '.') {
        if (char* point = static_cast<char*>(std::memchr(dst, '.', static_cast<std::size_t>(end - dst)))) {
            *point = separator;
        }
    }
    return end;
}
