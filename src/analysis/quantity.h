#pragma once
// What a series of numbers is and in which unit, in one small record, so that a chart's axis
// title, an export header and a file attribute all come from the same place.
//
// The texts are UTF-8 and have static storage: a Quantity can be copied and kept freely.
#include <string_view>

struct Quantity {
    std::string_view quantity;   // what is measured, in words: "time", "voltage"
    std::string_view unit;       // its unit as written: "s", "V", "V²/Hz", "dBV/√Hz", "%"
    std::string_view axisTitle;  // a chart axis showing it: "time [s]", "Amplitude [V]"
};

// The time axis of a block, the samples, the frequency axis of a spectrum.
Quantity TimeQuantity();
Quantity VoltageQuantity();
Quantity FrequencyQuantity();
