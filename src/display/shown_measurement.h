#pragma once
// The measurement a view draws, reads off and exports: either the live record, read under its
// locks as its thread contract says, or a measurement held as a value (a file opened, a run
// kept), which nobody writes and which needs no lock. The accessors give the same things for
// both, so drawing, readouts and rows have one code path.
//
// Threads: a live one is read as the record's contract allows (arrays only while the lock from
// LockSeries / LockSpectrum is held); a value may be read from any thread.
#include <memory>
#include <optional>

#include "engine/measurement_data.h"
#include "platform/sync.h"

class ShownMeasurement {
public:
    // The live record.
    ShownMeasurement() = default;
    // A value; a null pointer stands for the live record.
    explicit ShownMeasurement(std::shared_ptr<const MeasurementData> value) : m_value(std::move(value)) {}

    bool Live() const { return !m_value; }
    const std::shared_ptr<const MeasurementData>& Value() const { return m_value; }

    // Samples of the block published so far (the record's samplesAcquired; N for a value).
    int SamplesAcquired() const;
    // N, clamped to the record's arrays.
    int SamplesPerBlock() const;
    int Rate() const;
    // The record's channel selectors: 0 = off, 1 .. 4 = input 1 .. 4 and 5 .. 8.
    int Channel1() const;
    int Channel2() const;
    bool TwoChannels() const { return Channel1() > 0 && Channel2() > 0; }
    // The noise bandwidth of the spectra's window, Hz (spectrum_scale.h).
    double SpectrumEnbw() const;

    // Axes: free to read. The frequency axis holds at least N/2 values from bin 0.
    const double* TimeAxis() const;
    const double* FrequencyAxis() const;
    // Series `which` (1 or 2): read only under LockSeries; spectra under LockSpectrum.
    // AveragesDone takes spectrumLock itself: never call it under LockSpectrum (the locks are
    // not recursive).
    const double* Series(int which) const;
    const double* Spectrum(int which) const;
    int AveragesDone() const;
    // The averaged cross-spectrum, N/2 values from bin 0 each, and whether there is one; under
    // LockSpectrum.
    bool HasCross() const;
    const double* CrossRe() const;
    const double* CrossIm() const;
    // The spectra's WindowKind (analysis/window.h); free to read.
    int Window() const;
    // The run's averaging mode (engine/spectrum_averaging.h); free to read.
    int Averaging() const;

    // Where a triggered block's crossing is (record only: a value keeps no trigger, and is
    // drawn on its own time axis). Under LockSeries.
    struct Trigger {
        bool triggered = false;
        double point = 0.0;  // index of the crossing
        int samples = 0;     // samples an aligned average holds; 0 = the whole block
    };
    Trigger SeriesTrigger() const;

    // Holds the record's lock while it lives; holds nothing for a value.
    class ReadLock {
    public:
        explicit ReadLock(CCriticalSection* section) {
            if (section) m_lock.emplace(section, true);
        }

    private:
        std::optional<CSingleLock> m_lock;
    };
    ReadLock LockSeries() const;
    ReadLock LockSpectrum() const;

private:
    std::shared_ptr<const MeasurementData> m_value;
};

// Whoever holds what a view shows (a document), asked at every paint.
class MeasurementHolder {
public:
    virtual ~MeasurementHolder() = default;
    virtual ShownMeasurement Shown() const = 0;
};

// A holder that shows one thing: the live record (the default) or a given value. For a picture
// without a document (qel-cli) and for tests.
class FixedMeasurement : public MeasurementHolder {
public:
    FixedMeasurement() = default;
    explicit FixedMeasurement(std::shared_ptr<const MeasurementData> value) : m_shown(std::move(value)) {}
    ShownMeasurement Shown() const override { return m_shown; }
    void Show(ShownMeasurement shown) { m_shown = std::move(shown); }

private:
    ShownMeasurement m_shown;
};
