#pragma once
// One double as the C library's "%lg" prints it in the C locale, byte for byte, with
// `separator` written in place of the decimal point.

// Room PutLg may use; the longest text is 13 characters ("-2.22507e-308").
inline constexpr int kMaxLgChars = 24;

// Writes the text at dst and returns its end; no terminator. dst must have kMaxLgChars bytes
// of room: bytes past the returned end may be scribbled on (they are the next text's room).
char* PutLg(char* dst, double value, char separator);
