/*
 * Keeps three on/off display options in memory and in the settings store. A getter reads the store
 * on its first call and answers from the cached value after that; a setter writes cache and store
 * together, so a getter called after it no longer goes to the store. The caches are plain globals
 * without a lock.
 */
#include "display/gui/view_options.h"

#include <optional>

#include "platform/app_settings.h"

namespace view_options {
namespace {
const QString kSection = QStringLiteral("View");

// Read once, then kept: every paint asks.
bool Load(std::optional<bool>& cache, const QString& entry, bool fallback = false) {
    // Any nonzero stored number counts as on.
    if (!cache) cache = app_settings::GetProfileInt(kSection, entry, fallback ? 1 : 0) != 0;
    return *cache;
}

void Store(std::optional<bool>& cache, const QString& entry, bool on) {
    cache = on;
    app_settings::WriteProfileInt(kSection, entry, on ? 1 : 0);
}

std::optional<bool> g_axisLabels;
std::optional<bool> g_caption;
std::optional<bool> g_printHeader;
const QString kPrintHeader = QStringLiteral("Print header");
const QString kAxisLabels = QStringLiteral("Axis labels in units");
const QString kCaption = QStringLiteral("Input caption");
}  // namespace

bool AxisLabelsInUnits() { return Load(g_axisLabels, kAxisLabels); }
void SetAxisLabelsInUnits(bool on) { Store(g_axisLabels, kAxisLabels, on); }
bool InputCaption() { return Load(g_caption, kCaption); }
void SetInputCaption(bool on) { Store(g_caption, kCaption, on); }
// This option passes true, so its fallback is 1 where the others use 0.
bool PrintHeader() { return Load(g_printHeader, kPrintHeader, true); }
void SetPrintHeader(bool on) { Store(g_printHeader, kPrintHeader, on); }

}  // namespace view_options
