#pragma once
// One QAction per command number, and the menus, toolbar buttons and accelerator keys built
// on them from the resource tables. Triggering any of them reports the command number; what
// a number does is decided by the command router.
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QShortcut;
class QWidget;

class CommandActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentFileSlots = 4;

    // `shortcutHost` receives the accelerator keys (the main frame).
    explicit CommandActions(QWidget* shortcutHost, QObject* parent = nullptr);
    ~CommandActions() override;

    QAction* Action(int id) const { return m_actions.value(id); }
    QList<int> Ids() const { return m_actions.keys(); }

    // The menus of table 128 (no document) and 129 (document active).
    const QList<QMenu*>& NoDocumentMenus() const { return m_noDocumentMenus; }
    const QList<QMenu*>& DocumentMenus() const { return m_documentMenus; }
    // Puts one of the two menus into `bar`, unless it is there already.
    void ShowMenu(QMenuBar* bar, bool documentActive);
    bool DocumentMenuShown() const { return m_documentMenuShown; }

    // The toolbar's buttons in order, nullptr for a separator.
    QList<QAction*> ToolbarActions() const;

    // The keys of accelerator table 128.
    const QList<QShortcut*>& Shortcuts() const { return m_shortcuts; }

    // Shows `paths` as the recent-file entries of the File menus ("Recent File", grayed, when
    // there are none).
    void SetRecentFiles(const QStringList& paths);

    // The Window menu's list of open windows: `titles` in order, `active` the current one.
    void SetWindowList(const QStringList& titles, int active);

signals:
    void commandTriggered(int id);
    // A menu is about to open: time to bring its items up to date.
    void menuAboutToShow();
    // Window list entry `index` was chosen.
    void windowChosen(int index);

private:
    QAction* makeAction(int id, const QString& text);
    QList<QMenu*> buildMenus(const void* table);

    QWidget* m_host;
    QHash<int, QAction*> m_actions;
    QList<QMenu*> m_noDocumentMenus;
    QList<QMenu*> m_documentMenus;
    QList<QShortcut*> m_shortcuts;
    QActionGroup* m_modeGroup = nullptr;
    QActionGroup* m_unitGroup = nullptr;  // the spectrum units of the View menu
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    QAction* m_windowListSeparator = nullptr;
    bool m_documentMenuShown = false;
    bool m_menuShownOnce = false;
};
