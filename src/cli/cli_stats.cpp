// qel-cli measure --stats: each channel's statistics of the finished run as JSON on standard
// output, the numbers the Statistics view shows.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_commands.h"
#include "display/measurement_text.h"
#include "engine/measurement_record.h"

namespace cli {
namespace {

int PrintStatistics(const MeasureReport& report) {
    if (!report.statistics) return kExitOk;
    const std::string json = MeasurementsJson(MeasureChannels(theRecord, theRecord.samplesAcquired.load()));
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "qel-cli measure: can't write the statistics: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return kExitOk;
}

// The option itself belongs to measure (it decides where the rows go); this adds the output.
[[maybe_unused]] const bool kStatsRegistered = AddMeasureExtension(MeasureExtension{{}, &PrintStatistics, nullptr});

}  // namespace
}  // namespace cli
