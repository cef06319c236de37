#pragma once
// The datasets of a measurement file, in one table that the writer and the reader both walk:
// a new dataset is a new row here (and its array in MeasurementData). The datasets of one
// group follow each other.
#include <cstddef>
#include <vector>

#include "engine/measurement_data.h"
#include "engine/record_units.h"

struct MeasurementDataset {
    const char* group;   // "" for the file's root, else the group that holds it
    const char* name;    // its name in that group
    const char* path;    // group/name, as the reasons name it
    bool bins;           // N/2 values (a spectrum or the frequency axis); else N
    bool secondChannel;  // present exactly when both inputs were measured
    const char* units;
    Values MeasurementData::*values;
    // May be missing (files written before it existed); then its array stays empty. Its group
    // is either whole or missing.
    bool optional = false;
};

inline const MeasurementDataset kMeasurementDatasets[] = {
    {"", "time", "time", false, false, record_units::kSeconds, &MeasurementData::time},
    {"", "frequency", "frequency", true, false, record_units::kHertz, &MeasurementData::frequency},
    {"channel1", "volts", "channel1/volts", false, false, record_units::kVolts, &MeasurementData::volts1},
    {"channel1", "spectrum", "channel1/spectrum", true, false, record_units::kSpectralDensity,
     &MeasurementData::spectrum1},
    {"channel2", "volts", "channel2/volts", false, true, record_units::kVolts, &MeasurementData::volts2},
    {"channel2", "spectrum", "channel2/spectrum", true, true, record_units::kSpectralDensity,
     &MeasurementData::spectrum2},
    {"cross", "spectrum_re", "cross/spectrum_re", true, true, record_units::kSpectralDensity,
     &MeasurementData::crossRe, true},
    {"cross", "spectrum_im", "cross/spectrum_im", true, true, record_units::kSpectralDensity,
     &MeasurementData::crossIm, true},
};

inline constexpr std::size_t kMeasurementDatasetCount =
    sizeof kMeasurementDatasets / sizeof kMeasurementDatasets[0];

inline std::size_t ValuesOf(const MeasurementDataset& set, std::size_t samplesPerBlock) {
    return set.bins ? samplesPerBlock / 2 : samplesPerBlock;
}
