#pragma once
// What the shown spectra need beyond their values to be converted into a unit: the
// equivalent noise bandwidth of the window they were computed with.
struct MeasurementRecord;

// rate · S2 / S1² in Hz for the record's block length and rate, with S1 = Σ w_i and
// S2 = Σ w_i² of the run's window. The spectra are computed with the rectangular window
// (S1 = S2 = N), for which this is rate / N, one bin's width. 0 when the record holds no
// block length or rate. Reads only the record's free fields (no lock).
double RecordSpectrumEnbw(const MeasurementRecord& record);

// The same for a measurement of `samplesPerBlock` samples at `rate` whose spectra were made
// with window `window` (a WindowKind number; one that names nothing counts as rectangular).
double SpectrumEnbwOf(int rate, int samplesPerBlock, int window);
