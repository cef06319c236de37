// The run's trigger on top of the pure crossing search and aligned averaging of analysis/.
#include "engine/triggered_series.h"

#include <cmath>
#include <vector>

bool TriggerRunValid(const TriggerRun& t, int channel1, int channel2) {
    if (t.enabled == 0) return true;
    if (!std::isfinite(t.level) || !std::isfinite(t.hysteresis) || t.hysteresis < 0.0) return false;
    if (!(t.position >= 0.0 && t.position <= 1.0)) return false;
    if (t.slope < 0 || t.slope > 1 || t.mode < 0 || t.mode > 2) return false;
    if (t.channel == 1) return channel1 > 0;
    if (t.channel == 2) return channel2 > 0;
    return false;
}

TriggeredSeries::TriggeredSeries(const TriggerRun& trigger, int n, bool dual)
    : m_run(trigger),
      m_settings{trigger.level, static_cast<TriggerSlope>(trigger.slope), trigger.hysteresis, trigger.position},
      m_n(n),
      m_dual(dual),
      m_sequence(static_cast<TriggerMode>(trigger.mode)) {
    if (m_run.averageTime != 0) {
        const int pre = PreTriggerSamples(m_settings, n);
        m_averageA = std::make_unique<TriggeredAverage>(n, pre);
        m_outA = std::make_unique<double[]>(static_cast<std::size_t>(n));
        if (dual) {
            m_averageB = std::make_unique<TriggeredAverage>(n, pre);
            m_outB = std::make_unique<double[]>(static_cast<std::size_t>(n));
        }
    }
}

TriggeredSeries::Outcome TriggeredSeries::Next(const double* a, const double* b) {
    Outcome out;
    out.a = a;
    out.b = b;
    out.samples = m_n;
    if (m_run.enabled == 0) return out;
    // In a single-channel run the one measured series is the first buffer, whichever input.
    const double* searched = (m_run.channel == 2 && m_dual) ? b : a;
    const std::optional<double> crossing = FindTriggerCrossing(searched, m_n, m_settings);
    switch (m_sequence.Next(crossing.has_value())) {
        case TriggerSequence::Show::kKeep:
            out.publish = false;
            return out;
        case TriggerSequence::Show::kBlock:
            return out;
        case TriggerSequence::Show::kTriggeredBlock:
            break;
    }
    out.point = *crossing;
    out.blocks = 1;
    if (!m_averageA) return out;
    // The aligned average: its trigger point is the pre-trigger length exactly. Its head is
    // always covered (every crossing lies at or past that length); only the tail may lack
    // blocks, and where none reached, the published series ends.
    m_averageA->Add(a, *crossing);
    if (m_averageB && b != nullptr) m_averageB->Add(b, *crossing);
    const std::vector<double> va = m_averageA->Values();
    int covered = 0;
    while (covered < m_n && !std::isnan(va[static_cast<std::size_t>(covered)])) ++covered;
    for (int i = 0; i < m_n; ++i) m_outA[static_cast<std::size_t>(i)] = i < covered ? va[static_cast<std::size_t>(i)] : 0.0;
    out.a = m_outA.get();
    if (m_averageB && b != nullptr) {
        const std::vector<double> vb = m_averageB->Values();
        for (int i = 0; i < m_n; ++i)
            m_outB[static_cast<std::size_t>(i)] = i < covered ? vb[static_cast<std::size_t>(i)] : 0.0;
        out.b = m_outB.get();
    }
    out.point = PreTriggerSamples(m_settings, m_n);
    out.samples = covered;
    out.blocks = m_averageA->Blocks();
    return out;
}
