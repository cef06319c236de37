#include "shell/lock_indicators.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

namespace {
constexpr quint32 kX11LockMask = 0x02;
constexpr quint32 kX11NumLockMask = 0x10;  // Mod2 on every common keymap

QLabel* makePane(QStatusBar* bar, const QString& widest) {
    auto* pane = new QLabel(bar);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(widest) + 10);
    bar->addPermanentWidget(pane);
    return pane;
}
}  // namespace

LockIndicators::LockIndicators(QStatusBar* statusBar) : QObject(statusBar) {
    m_capsPane = makePane(statusBar, QStringLiteral("CAP"));
    m_numPane = makePane(statusBar, QStringLiteral("NUM"));
    m_scrollPane = makePane(statusBar, QStringLiteral("SCRL"));
    show();
    if (qApp) qApp->installEventFilter(this);
}

void LockIndicators::SetStates(bool caps, bool num, bool scroll) {
    m_caps = caps;
    m_num = num;
    m_scroll = scroll;
    show();
}

void LockIndicators::show() {
    // Like the panes of the Windows status bar: the name shows while the lock is on.
    m_capsPane->setText(m_caps ? QStringLiteral("CAP") : QString());
    m_numPane->setText(m_num ? QStringLiteral("NUM") : QString());
    m_scrollPane->setText(m_scroll ? QStringLiteral("SCRL") : QString());
}

bool LockIndicators::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A key that nobody takes travels up to the parents, and this filter sees it at each.
    if (key->isAutoRepeat() || (key->timestamp() == m_lastTimestamp && key->key() == m_lastKey)) return false;
    m_lastTimestamp = key->timestamp();
    m_lastKey = key->key();
    bool caps = m_caps, num = m_num, scroll = m_scroll;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const quint32 state = key->nativeModifiers();
        caps = (state & kX11LockMask) != 0;
        num = (state & kX11NumLockMask) != 0;
    }
    // The state in a lock key's own event is the one before the key took effect.
    switch (key->key()) {
        case Qt::Key_CapsLock:
            caps = !caps;
            break;
        case Qt::Key_NumLock:
            num = !num;
            break;
        case Qt::Key_ScrollLock:
            scroll = !scroll;
            break;
        default:
            break;
    }
    if (caps != m_caps || num != m_num || scroll != m_scroll) SetStates(caps, num, scroll);
    return false;
}
