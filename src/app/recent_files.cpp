/*
 * Keeps the recent-document paths in memory and copies them to and from QSettings. Add and Remove
 * change only the copy in memory, so a change outlives the run only after Save.
 */
#include "app/recent_files.h"

#include <QFileInfo>
#include <QSettings>

#include "platform/app_settings.h"

namespace {
const QString kSection = QStringLiteral("Recent File List");

QSettings store() {
    return QSettings(QString::fromLatin1(app_settings::kOrganization),
                     QString::fromLatin1(app_settings::kApplication));
}
}  // namespace

void RecentFileList::Load() {
    QSettings settings = store();
    m_paths.clear();
    // Empty values and repeats are skipped, so gaps close up: a, a, nothing, b loads as a, b.
    for (int i = 1; i <= kSize; ++i) {
        const QString path = settings.value(kSection + QStringLiteral("/File%1").arg(i)).toString();
        if (!path.isEmpty() && !m_paths.contains(path)) m_paths << path;
    }
}

void RecentFileList::Save() const {
    QSettings settings = store();
    for (int i = 1; i <= kSize; ++i) {
        const QString key = kSection + QStringLiteral("/File%1").arg(i);
        // Slots past the end are removed; otherwise the next Load would bring back an entry that
        // Remove dropped.
        if (i <= m_paths.size())
            settings.setValue(key, m_paths[i - 1]);
        else
            settings.remove(key);
    }
}

void RecentFileList::Add(const QString& path) {
    if (path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_paths.removeAll(absolute);
    m_paths.prepend(absolute);
    while (m_paths.size() > kSize) m_paths.removeLast();
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < m_paths.size()) m_paths.removeAt(index);
}
