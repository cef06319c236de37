#pragma once
// The per-user settings store: organisation "Local AppWizard-Generated Applications",
// application "QEL". Sections are groups ("Analog out", "Averaging").
#include <QByteArray>
#include <QString>

namespace app_settings {
inline constexpr const char* kOrganization = "Local AppWizard-Generated Applications";
inline constexpr const char* kApplication = "QEL";

// A stored integer, or `fallback` when missing or not an integer.
int GetProfileInt(const QString& section, const QString& entry, int fallback);
void WriteProfileInt(const QString& section, const QString& entry, int value);
// A stored binary value (empty when missing).
QByteArray GetProfileBinary(const QString& section, const QString& entry);
void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value);
}  // namespace app_settings
