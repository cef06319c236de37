/*
 * Moves a finished measurement between the shared record and a self-contained MeasurementData.
 * TakeMeasurement copies out and PutMeasurement copies in, the latter after CheckMeasurement has
 * accepted the numbers and array sizes. Both refuse while the record's running flag is set. Series
 * are copied under seriesLock and spectra under spectrumLock, one after the other and never
 * nested; the plain parameter fields are accessed without a lock.
 */
#include "engine/measurement_data.h"

#include <algorithm>
#include <cstdint>

#include "engine/measurement_record.h"

namespace {

// The same limits the device worker applies before a run. The messages in CheckMeasurement spell
// them out as text, so a change here has to be made there too.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 400000;
constexpr int kMinSamples = 64;

// A power of two has a single bit set, which n - 1 clears: 64 & 63 is 0, while 96 & 95 leaves 64.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// On a mismatch fills reason with, for example, "time holds 100 values where 128 belong"; on
// success reason is left as it was.
bool SizeIs(const Values& values, std::size_t expected, const char* name, std::string& reason) {
    if (values.size() == expected) return true;
    reason = std::string(name) + " holds " + std::to_string(values.size()) + " values where " +
             std::to_string(expected) + " belong";
    return false;
}

}  // namespace

int InputOfChannel1(int channel1) { return channel1 >= 1 && channel1 <= 4 ? channel1 : 0; }

// The second group's 1 to 4 become inputs 5 to 8, so channel 3 is input 7. PutMeasurement takes
// the 4 off again.
int InputOfChannel2(int channel2) { return channel2 >= 1 && channel2 <= 4 ? channel2 + 4 : 0; }

bool TakeMeasurement(const MeasurementRecord& record, MeasurementData& data) {
    // The worker clears running last of all, after the end time and the final sample count, so a 0
    // here means those are already in place.
    if (record.running.load() != 0) return false;
    const int n = record.samplesPerBlock;
    // The size sets the length of every array copy below, so it is checked before any range is
    // formed from it.
    if (!IsPowerOfTwo(n) || n < kMinSamples || n > MAX_SAMPLES) return false;
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t bins = count / 2;

    // Filled aside and moved into data only at the end, so a false return leaves the caller's data
    // untouched.
    MeasurementData taken;
    taken.rate = record.rate;
    taken.samplesPerBlock = n;
    taken.input1 = InputOfChannel1(record.channel1);
    taken.input2 = InputOfChannel2(record.channel2);
    // A run from channel 2 alone keeps its samples in the first series.
    const bool two = taken.TwoChannels();
    // Not averagesRequested, which the worker sets back to 1 when a run ends.
    taken.averagesRequested = record.runAverages;
    taken.status = record.status.load();
    taken.port = runPortName;
    taken.window = record.window;
    taken.averaging = record.averaging;
    taken.started = record.runStarted;
    taken.finished = record.runFinished;
    taken.time.reserve(count);
    taken.time.insert(taken.time.end(), record.timeAxis, record.timeAxis + count);
    taken.frequency.reserve(bins);
    taken.frequency.insert(taken.frequency.end(), record.frequencyAxis, record.frequencyAxis + bins);
    // Room made before the locks are taken, so that each is held only for the copies.
    taken.volts1.reserve(count);
    taken.spectrum1.reserve(bins);
    if (two) {
        taken.volts2.reserve(count);
        taken.spectrum2.reserve(bins);
    }
    {
        CSingleLock lock(&seriesLock, true);
        taken.volts1.insert(taken.volts1.end(), record.timeSeries1, record.timeSeries1 + count);
        if (two) taken.volts2.insert(taken.volts2.end(), record.timeSeries2, record.timeSeries2 + count);
    }
    {
        CSingleLock lock(&spectrumLock, true);
        // Read under the lock that also covers the spectra, because the worker raises the count in
        // the same locked section in which it folds a block in.
        taken.averagesDone = record.averagesDone;
        taken.spectrum1.insert(taken.spectrum1.end(), record.spectrum1, record.spectrum1 + bins);
        if (two) taken.spectrum2.insert(taken.spectrum2.end(), record.spectrum2, record.spectrum2 + bins);
        if (two && record.crossValid != 0) {
            taken.crossRe.assign(record.crossRe, record.crossRe + bins);
            taken.crossIm.assign(record.crossIm, record.crossIm + bins);
        }
    }
    // The worker zeroes this count at the start of a run and raises it with each published block,
    // so below 1 there is no spectrum to hand out.
    if (taken.averagesDone < 1) return false;
    data = std::move(taken);
    return true;
}

// The block length is checked before the arrays because their expected sizes come from it: 1024
// samples call for 1024 times and volts but 512 frequencies and spectrum values. The first failure
// ends the check and is the one reported.
bool CheckMeasurement(const MeasurementData& data, std::string& reason) {
    if (data.rate < kMinRate || data.rate > kMaxRate) {
        reason = "rate " + std::to_string(data.rate) + " is outside 1000 to 400000 samples/s";
        return false;
    }
    const int n = data.samplesPerBlock;
    if (!IsPowerOfTwo(n) || n < kMinSamples || n > MAX_SAMPLES) {
        reason = "samples_per_block " + std::to_string(n) + " is not a power of two from 64 to 1048576";
        return false;
    }
    if (data.input1 < 0 || data.input1 > 4) {
        reason = "input1 " + std::to_string(data.input1) + " is not 1 to 4 or 0 (off)";
        return false;
    }
    if (data.input2 != 0 && (data.input2 < 5 || data.input2 > 8)) {
        reason = "input2 " + std::to_string(data.input2) + " is not 5 to 8 or 0 (off)";
        return false;
    }
    if (data.input1 == 0 && data.input2 == 0) {
        reason = "neither input1 nor input2 was measured";
        return false;
    }
    if (data.averagesDone < 1) {
        reason = "averages_done " + std::to_string(data.averagesDone) + " is not 1 or more";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t bins = count / 2;
    if (!SizeIs(data.time, count, "time", reason) || !SizeIs(data.frequency, bins, "frequency", reason) ||
        !SizeIs(data.volts1, count, "channel1/volts", reason) ||
        !SizeIs(data.spectrum1, bins, "channel1/spectrum", reason)) {
        return false;
    }
    // Without a second channel its arrays must be empty, not merely ignored.
    const std::size_t second = data.TwoChannels() ? count : 0;
    if (!SizeIs(data.volts2, second, "channel2/volts", reason) ||
        !SizeIs(data.spectrum2, second / 2, "channel2/spectrum", reason)) {
        return false;
    }
    // The cross-spectrum is optional, but only whole and only with two channels.
    const std::size_t cross = data.TwoChannels() && !(data.crossRe.empty() && data.crossIm.empty()) ? bins : 0;
    // If just one of the two parts is filled, cross is still bins, so the empty part fails its
    // size check.
    if (!SizeIs(data.crossRe, cross, "cross/spectrum_re", reason) ||
        !SizeIs(data.crossIm, cross, "cross/spectrum_im", reason)) {
        return false;
    }
    return true;
}

bool PutMeasurement(const MeasurementData& data, MeasurementRecord& record, std::string& reason) {
    // Both refusals come before the first write, so a rejected measurement leaves the record as it
    // was.
    if (!CheckMeasurement(data, reason)) return false;
    if (record.running.load() != 0) {
        reason = "a measurement is running";
        return false;
    }
    const int n = data.samplesPerBlock;
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t bins = count / 2;
    const bool two = data.TwoChannels();

    record.rate = data.rate;
    record.samplesPerBlock = n;
    // A single input, whichever group it belongs to, is the first series, as in a run.
    record.channel1 = data.input1;
    // Input 7 becomes channel 3 again; 0 stays 0 for off.
    record.channel2 = data.input2 == 0 ? 0 : data.input2 - 4;
    // The spectra were made with these: the view's dBV reading needs the window's bandwidth.
    record.window = data.window;
    record.averaging = data.averaging;
    std::copy(data.time.begin(), data.time.end(), record.timeAxis);
    std::copy(data.frequency.begin(), data.frequency.end(), record.frequencyAxis);
    const double rate = data.rate;
    // (rate * i) / n, as Start computes it: n is a power of two, so multiplying by its exact
    // inverse gives the same bits without a division per value.
    const double perSample = 1.0 / n;
    // The data carries just the first n / 2 frequencies, so the upper half of the axis is computed
    // here. At rate 1000 and n 64 it starts with i = 32 at 500 Hz.
    for (std::size_t i = bins; i < count; ++i) record.frequencyAxis[i] = (rate * static_cast<double>(i)) * perSample;
    {
        CSingleLock lock(&seriesLock, true);
        std::copy(data.volts1.begin(), data.volts1.end(), record.timeSeries1);
        if (two) std::copy(data.volts2.begin(), data.volts2.end(), record.timeSeries2);
        ++record.seriesSerial;
    }
    {
        CSingleLock lock(&spectrumLock, true);
        std::copy(data.spectrum1.begin(), data.spectrum1.end(), record.spectrum1);
        // The data has n / 2 bins; zeroing the rest up to n keeps values of an earlier measurement
        // from remaining behind them.
        std::fill(record.spectrum1 + bins, record.spectrum1 + count, 0.0);
        if (two) {
            std::copy(data.spectrum2.begin(), data.spectrum2.end(), record.spectrum2);
            std::fill(record.spectrum2 + bins, record.spectrum2 + count, 0.0);
        } else {
            std::fill(record.spectrum2, record.spectrum2 + count, 0.0);
        }
        record.averagesDone = data.averagesDone;
        const std::size_t half = static_cast<std::size_t>(n) / 2;
        // Looking at one part is enough, since CheckMeasurement lets the two through only when
        // both are whole or both are empty.
        record.crossValid = data.crossRe.empty() ? 0 : 1;
        // Cleared first because, without a cross-spectrum, the two copies below copy nothing and
        // old values would stay.
        std::fill(record.crossRe, record.crossRe + half, 0.0);
        std::fill(record.crossIm, record.crossIm + half, 0.0);
        std::copy(data.crossRe.begin(), data.crossRe.end(), record.crossRe);
        std::copy(data.crossIm.begin(), data.crossIm.end(), record.crossIm);
        ++record.spectrumSerial;
    }
    {
        // A file keeps the block, not the trigger it was shown with.
        CSingleLock lock(&seriesLock, true);
        record.triggered = 0;
        record.triggerPoint = 0.0;
        record.triggerSamples = 0;
        record.triggeredBlocks = 0;
        // A second raise within this call, as the trigger fields change after the first one was
        // made and its lock released.
        ++record.seriesSerial;
    }
    record.runAverages = data.averagesRequested;
    record.runStarted = data.started;
    record.runFinished = data.finished;
    runPortName = data.port;
    record.status.store(data.status);
    // A full block's count, the same value the worker leaves after a run that published at least
    // one block.
    record.samplesAcquired.store(n);
    return true;
}
