#pragma once
// One finished measurement as plain values: the run's settings and the record's arrays for
// the block it published. Saving copies the record into it (under the record's locks) and
// writes it to a file; opening reads a file into it, checks it whole, and only then puts it
// into the record, so a file that cannot be used leaves the record as it was.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/value_memory.h"

struct MeasurementRecord;

struct MeasurementData {
    int rate = 0;               // samples per second
    int samplesPerBlock = 0;    // N
    int input1 = 0;             // 1 .. 4, 0 = off
    int input2 = 0;             // 5 .. 8, 0 = off
    int averagesRequested = 0;  // blocks the run was asked for
    int averagesDone = 0;       // blocks folded into the spectra
    int status = 0;             // the record's status word at the end of the run
    std::string port;
    int window = 0;          // WindowKind of the spectra (analysis/window.h); 0 = rectangular
    int averaging = 0;       // AveragingMode (engine/spectrum_averaging.h); 0 = linear
    long long started = 0;   // seconds since 1970 UTC; 0 = not known
    long long finished = 0;  // seconds since 1970 UTC; 0 = not known

    Values time;        // s, N values
    Values frequency;   // Hz, N/2 values from bin 0
    Values volts1;      // V, N values: the first input that was on
    Values spectrum1;   // V^2/Hz, N/2 values from bin 0
    Values volts2;      // V, N values; empty unless both channels were on
    Values spectrum2;   // V^2/Hz, N/2 values; empty unless both channels were on
    // The averaged cross-spectrum Pxy = conj(X1) X2, V^2/Hz, N/2 values from bin 0; empty when
    // the measurement has none (one channel, or a file written before there was one).
    Values crossRe;
    Values crossIm;

    bool TwoChannels() const { return input1 != 0 && input2 != 0; }
};

// The record's channel selectors (0 .. 4 per group) as input numbers, and back.
int InputOfChannel1(int channel1);  // 1 .. 4, 0 = off
int InputOfChannel2(int channel2);  // 5 .. 8, 0 = off

// Copies the record's last published block and its run's settings into `data`. false (and
// `data` unchanged) when there is nothing to keep: a run is active, or no block has been
// published since the program started or the last Start. Takes seriesLock and then
// spectrumLock, each only for its copies.
bool TakeMeasurement(const MeasurementRecord& record, MeasurementData& data);

// Checks that `data` describes a measurement the record can hold: rate 1,000 .. 400,000,
// N a power of two from 64 to MAX_SAMPLES, inputs in their groups and at least one on, at
// least one block averaged, every array of the size N asks for, and the second channel's
// arrays present exactly when both inputs are on, the cross-spectrum's two arrays of N/2
// values or none, and none with one channel. false with the reason otherwise.
bool CheckMeasurement(const MeasurementData& data, std::string& reason);

// Puts a checked measurement into the record as a run that published it would have left it,
// so that every view and export shows it: settings, axes, series and spectra, averagesDone,
// status, samplesAcquired = N, runPortName and the run's times. Values beyond the block (the
// frequency axis from N/2, the spectra from N/2) are what Start puts there. Only while no
// run is active (false, nothing changed, when one is); the arrays under their locks.
bool PutMeasurement(const MeasurementData& data, MeasurementRecord& record, std::string& reason);
