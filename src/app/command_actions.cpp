/*
 * Turns the resource tables into Qt objects: makeAction() creates one shared action per command
 * number, buildMenus() hangs these in two sets of menus, and the constructor adds icons, tool tips
 * and the accelerator keys. A triggered action and an activated shortcut both end in
 * commandTriggered(id). The order in the constructor counts: the groups exist before the menus are
 * built, because makeAction() fills them, and the further recent-file slots come after, because
 * they are placed relative to an entry already in the menus.
 */
#include "app/command_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include "app/command_ids.h"
#include "app/resources.h"

namespace {
QIcon loadIcon(const char* path) {
    // The 16 x 15 image and its @2x partner, so toolbars stay crisp at any scale.
    QIcon icon;
    const QString base = QString::fromLatin1(path);
    icon.addFile(base);
    QString twice = base;
    twice.insert(twice.lastIndexOf('.'), QStringLiteral("@2x"));
    if (QFileInfo::exists(twice)) icon.addFile(twice);
    return icon;
}

// "&1 name": the recent-file entry as the File menu shows it.
QString recentFileText(int index, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::homePath();
    // The '/' in the test keeps a sibling such as "/home/user2/a" from matching the home
    // "/home/user". A match keeps its own slash: "/home/user/a" becomes "~/a".
    if (shown.startsWith(home + '/')) shown = '~' + shown.mid(home.size());
    // A single '&' in a menu text marks the mnemonic letter and vanishes; a doubled one shows as
    // '&'.
    shown.replace('&', QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}
}  // namespace

CommandActions::CommandActions(QWidget* shortcutHost, QObject* parent)
    : QObject(parent), m_host(shortcutHost) {
    m_modeGroup = new QActionGroup(this);
    m_modeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    m_unitGroup = new QActionGroup(this);
    m_unitGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);

    m_noDocumentMenus = buildMenus(&res::NoDocumentMenu());
    m_documentMenus = buildMenus(&res::DocumentMenu());

    // The slots behind "Recent File" follow it in both File menus.
    QAction* first = Action(cmd::ID_FILE_MRU_FILE1);
    // Slot i belongs i places after the first entry. With the first at index 8, slot 1 goes in at
    // 9 and slot 2 at 10, which works because the list is read afresh after slot 1 was inserted.
    // Past the end, a null "before" makes insertAction append.
    for (int i = 1; i < kRecentFileSlots; ++i) {
        QAction* slot = makeAction(cmd::ID_FILE_MRU_FILE1 + i, QString());
        slot->setVisible(false);
        QAction* before = nullptr;
        for (QMenu* menu : m_noDocumentMenus + m_documentMenus) {
            const QList<QAction*> items = menu->actions();
            const int at = items.indexOf(first);
            if (at < 0) continue;
            before = at + i < items.size() ? items[at + i] : nullptr;
            menu->insertAction(before, slot);
        }
    }

    for (const res::ToolbarButton& button : res::ToolbarButtons()) {
        if (!button.id) continue;
        // A button's number must occur in a menu table as well: Action() gives null for an unknown
        // number, and the result is used at once.
        QAction* action = Action(button.id);
        action->setIcon(loadIcon(button.icon));
        action->setToolTip(QString::fromLatin1(button.toolTip));
        action->setIconVisibleInMenu(false);
    }

    for (const res::Accelerator& accelerator : res::Accelerators()) {
        auto* shortcut = new QShortcut(accelerator.key, m_host);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { emit commandTriggered(id); });
        m_shortcuts << shortcut;
    }
}

// The menus were made without a parent, so they are deleted here. The command actions are children
// of this object and go with it afterwards.
CommandActions::~CommandActions() {
    qDeleteAll(m_noDocumentMenus);
    qDeleteAll(m_documentMenus);
}

// A number seen before returns its existing action, so both File menus and the toolbar share one
// enabled state and one check mark. The text given first stays.
QAction* CommandActions::makeAction(int id, const QString& text) {
    if (QAction* existing = m_actions.value(id)) return existing;
    auto* action = new QAction(text, this);
    action->setData(id);
    // No action carries a shortcut of its own: the text after '\t' is only shown, and the
    // keys that act are the accelerator table's.
    if (id == cmd::ID_TIME_SERIES || id == cmd::ID_SPECTRUM || id == cmd::ID_STATISTICS ||
        id == cmd::ID_TRANSFER_FUNCTION || id == cmd::ID_COHERENCE || id == cmd::ID_XY) {
        action->setCheckable(true);
        m_modeGroup->addAction(action);
    }
    if (id == cmd::ID_EQUAL_VOLTS_PER_DIVISION) action->setCheckable(true);
    // A range test: the four unit numbers must stay consecutive, with no other command between
    // them.
    if (id >= cmd::ID_UNIT_POWER_DENSITY && id <= cmd::ID_UNIT_DECIBEL_TONE) {
        action->setCheckable(true);
        m_unitGroup->addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
    m_actions.insert(id, action);
    return action;
}

// The pointer must be to a std::vector<res::MenuPopup>; the cast cannot check it. Passing it
// untyped keeps the resource types out of the header.
QList<QMenu*> CommandActions::buildMenus(const void* tablePointer) {
    const auto& table = *static_cast<const std::vector<res::MenuPopup>*>(tablePointer);
    QList<QMenu*> menus;
    for (const res::MenuPopup& popup : table) {
        auto* menu = new QMenu(QString::fromLatin1(popup.title));
        connect(menu, &QMenu::aboutToShow, this, &CommandActions::menuAboutToShow);
        for (const res::MenuItem& item : popup.items) {
            if (!item.id) {
                menu->addSeparator();
                continue;
            }
            QAction* action = makeAction(item.id, QString::fromUtf8(item.text));
            if (item.grayed) action->setEnabled(false);
            menu->addAction(action);
        }
        // Told apart by the table's address, since the title alone could occur in both tables. The
        // separator stays hidden until SetWindowList() has titles to put below it.
        if (&table == &res::DocumentMenu() && QString::fromLatin1(popup.title) == QLatin1String("&Window")) {
            m_windowMenu = menu;
            m_windowListSeparator = menu->addSeparator();
            m_windowListSeparator->setVisible(false);
        }
        menus << menu;
    }
    return menus;
}

void CommandActions::ShowMenu(QMenuBar* bar, bool documentActive) {
    // The flag is needed for the first call: m_documentMenuShown starts false, so a first call
    // without a document would otherwise look done and leave the bar empty.
    if (m_menuShownOnce && documentActive == m_documentMenuShown) return;
    m_menuShownOnce = true;
    m_documentMenuShown = documentActive;
    // Takes the menus off the bar without deleting them; they belong to this object and can be put
    // back later.
    bar->clear();
    for (QMenu* menu : documentActive ? m_documentMenus : m_noDocumentMenus) bar->addMenu(menu);
}

QList<QAction*> CommandActions::ToolbarActions() const {
    QList<QAction*> actions;
    for (const res::ToolbarButton& button : res::ToolbarButtons())
        actions << (button.id ? Action(button.id) : nullptr);
    return actions;
}

void CommandActions::SetRecentFiles(const QStringList& paths) {
    // With two paths, slots 0 and 1 show them and slots 2 and 3 are hidden. Paths beyond
    // kRecentFileSlots are ignored, and slot 0 stays visible as a placeholder when there are none.
    for (int i = 0; i < kRecentFileSlots; ++i) {
        QAction* slot = Action(cmd::ID_FILE_MRU_FILE1 + i);
        if (i < paths.size()) {
            slot->setText(recentFileText(i, paths[i]));
            slot->setVisible(true);
        } else if (i == 0) {
            slot->setText(QStringLiteral("Recent File"));
            slot->setVisible(true);
        } else {
            slot->setVisible(false);
        }
    }
}

void CommandActions::SetWindowList(const QStringList& titles, int active) {
    if (!m_windowMenu) return;
    // Deleting an action also takes it out of its menu, so the list is simply rebuilt. The index
    // each new action reports refers to the titles of this call.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    m_windowListSeparator->setVisible(!titles.isEmpty());
    for (int i = 0; i < titles.size(); ++i) {
        QString text = titles[i];
        text.replace('&', QStringLiteral("&&"));
        auto* action =
            new QAction(i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(text) : text, m_windowMenu);
        action->setCheckable(true);
        action->setChecked(i == active);
        connect(action, &QAction::triggered, this, [this, i] { emit windowChosen(i); });
        m_windowMenu->addAction(action);
        m_windowListActions << action;
    }
}
