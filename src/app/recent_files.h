#pragma once
// The File menu's list of the last four documents, most recent first, kept in the settings
// store (section "Recent File List", values "File1" .. "File4").
#include <QString>
#include <QStringList>

class RecentFileList {
public:
    static constexpr int kSize = 4;

    // Reads the list from the settings store.
    void Load();
    // Writes it back.
    void Save() const;

    // Puts `path` (made absolute) in front; an entry for the same file moves instead of
    // appearing twice; the list keeps kSize entries.
    void Add(const QString& path);
    void Remove(int index);

    const QStringList& Paths() const { return m_paths; }

private:
    QStringList m_paths;
};
