#pragma once
// The form of a line of a wire trace, the program's and the simulated box's alike: the
// direction, the byte in hex and the seconds since the start to the microsecond, as in
// "> 4F 12.345678". Checked by hand: <regex> costs every test file that uses it seconds of
// compiling.
#include <string>

inline bool IsTraceLine(const std::string& line) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    const auto digits = [&line](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (line[i] < '0' || line[i] > '9') return false;
        return from < to;
    };
    if (line.size() < 5 || (line[0] != '<' && line[0] != '>') || line[1] != ' ' || !hex(line[2]) ||
        !hex(line[3]) || line[4] != ' ')
        return false;
    const std::size_t point = line.find('.', 5);
    return point != std::string::npos && line.size() == point + 7 && digits(5, point) &&
           digits(point + 1, line.size());
}
