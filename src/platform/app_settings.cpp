/*
 * Reads and writes the per-user settings through QSettings, with a fresh object for each call, so
 * nothing is cached here.
 */
#include "platform/app_settings.h"

#include <QSettings>

namespace app_settings {
namespace {
QSettings store() { return QSettings(QString(kOrganization), QString(kApplication)); }
// QSettings takes the slash as its group separator.
QString key(const QString& section, const QString& entry) { return section + '/' + entry; }
}  // namespace

int GetProfileInt(const QString& section, const QString& entry, int fallback) {
    const QVariant value = store().value(key(section, entry));
    bool ok = false;
    const int result = value.toInt(&ok);
    // Text that reads as an integer, such as "12", is accepted too.
    return value.isValid() && ok ? result : fallback;
}

void WriteProfileInt(const QString& section, const QString& entry, int value) {
    store().setValue(key(section, entry), value);
}

QByteArray GetProfileBinary(const QString& section, const QString& entry) {
    const QVariant value = store().value(key(section, entry));
    // Other types are not converted: a stored string gives an empty array, just like a missing
    // entry.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value) {
    store().setValue(key(section, entry), value);
}
}  // namespace app_settings
