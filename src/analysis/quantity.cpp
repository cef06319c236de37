// The quantities every measurement has: time, voltage and frequency.
#include "analysis/quantity.h"

// The axis titles are the ones the charts have always carried.
Quantity TimeQuantity() { return {"time", "s", "time [s]"}; }
Quantity VoltageQuantity() { return {"voltage", "V", "Amplitude [V]"}; }
Quantity FrequencyQuantity() { return {"frequency", "Hz", "frequency [Hz]"}; }
