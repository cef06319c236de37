#pragma once
// The status bar's "CAP", "NUM" and "SCRL" panes. Qt has no portable query for the lock keys,
// so the panes follow the keyboard: on X11 each key event carries the modifier state of the
// server (Lock = Caps Lock, Mod2 = Num Lock), and the lock keys themselves toggle their pane.
// Until the first key arrives the panes show the locks as off.
#include <QObject>

class QLabel;
class QStatusBar;

class LockIndicators : public QObject {
    Q_OBJECT
public:
    // Adds the three panes to the right end of `statusBar` and starts following the keyboard.
    explicit LockIndicators(QStatusBar* statusBar);

    void SetStates(bool caps, bool num, bool scroll);
    bool Caps() const { return m_caps; }
    bool Num() const { return m_num; }
    bool Scroll() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    QLabel* m_capsPane = nullptr;
    QLabel* m_numPane = nullptr;
    QLabel* m_scrollPane = nullptr;
    bool m_caps = false;
    bool m_num = false;
    bool m_scroll = false;
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
};
