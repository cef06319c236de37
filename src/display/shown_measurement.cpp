// The live record or a value, read the same way.
#include "display/shown_measurement.h"

#include <algorithm>

#include "display/spectrum_scale.h"
#include "engine/measurement_record.h"

int ShownMeasurement::SamplesAcquired() const {
    // A held value counts as fully acquired, so its block length serves as the count; the live
    // count is read with an atomic load and needs no lock.
    return m_value ? m_value->samplesPerBlock : theRecord.samplesAcquired.load();
}

int ShownMeasurement::SamplesPerBlock() const {
    // Readouts use this as the number of array elements to search, so a negative length becomes 0
    // and a large one stops at MAX_SAMPLES.
    return std::clamp(m_value ? m_value->samplesPerBlock : theRecord.samplesPerBlock, 0, MAX_SAMPLES);
}

int ShownMeasurement::Rate() const { return m_value ? m_value->rate : theRecord.rate; }

int ShownMeasurement::Channel1() const { return m_value ? m_value->input1 : theRecord.channel1; }

int ShownMeasurement::Channel2() const {
    if (!m_value) return theRecord.channel2;
    // A held value stores the input's own number, 5 .. 8, where the record stores a selector:
    // input 6 becomes 2. Zero is kept apart, since off would otherwise turn into -4.
    return m_value->input2 == 0 ? 0 : m_value->input2 - 4;
}

double ShownMeasurement::SpectrumEnbw() const {
    if (!m_value) return RecordSpectrumEnbw(theRecord);
    return SpectrumEnbwOf(m_value->rate, m_value->samplesPerBlock, m_value->window);
}

const double* ShownMeasurement::TimeAxis() const {
    return m_value ? m_value->time.data() : theRecord.timeAxis;
}

const double* ShownMeasurement::FrequencyAxis() const {
    return m_value ? m_value->frequency.data() : theRecord.frequencyAxis;
}

const double* ShownMeasurement::Series(int which) const {
    // Any number other than 2 reads the first channel; unlike the reference look-ups, there is no
    // null for a wrong one.
    if (m_value) return which == 2 ? m_value->volts2.data() : m_value->volts1.data();
    return which == 2 ? theRecord.timeSeries2 : theRecord.timeSeries1;
}

const double* ShownMeasurement::Spectrum(int which) const {
    if (m_value) return which == 2 ? m_value->spectrum2.data() : m_value->spectrum1.data();
    return which == 2 ? theRecord.spectrum2 : theRecord.spectrum1;
}

int ShownMeasurement::AveragesDone() const {
    if (m_value) return m_value->averagesDone;
    // Taken for the live record alone; a held value has returned already.
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone;
}

bool ShownMeasurement::HasCross() const {
    // Both parts must be present, as a cross-spectrum needs its real and imaginary values
    // together.
    if (m_value) return !m_value->crossRe.empty() && !m_value->crossIm.empty();
    return theRecord.crossValid != 0;
}

const double* ShownMeasurement::CrossRe() const {
    return m_value ? m_value->crossRe.data() : theRecord.crossRe;
}

const double* ShownMeasurement::CrossIm() const {
    return m_value ? m_value->crossIm.data() : theRecord.crossIm;
}

int ShownMeasurement::Window() const { return m_value ? m_value->window : theRecord.window; }

int ShownMeasurement::Averaging() const { return m_value ? m_value->averaging : theRecord.averaging; }

ShownMeasurement::Trigger ShownMeasurement::SeriesTrigger() const {
    // An untriggered block and a held value give the same default: not triggered, with point and
    // samples at 0.
    if (m_value || theRecord.triggered == 0) return {};
    return {true, theRecord.triggerPoint, theRecord.triggerSamples};
}

ShownMeasurement::ReadLock ShownMeasurement::LockSeries() const {
    // A null section makes a ReadLock that holds nothing, so callers write the same line for both
    // sources. They must keep the result in a variable for as long as they read the series.
    return ReadLock(m_value ? nullptr : &seriesLock);
}

ShownMeasurement::ReadLock ShownMeasurement::LockSpectrum() const {
    // A different lock from the series' one: holding it does not protect the time series.
    return ReadLock(m_value ? nullptr : &spectrumLock);
}
