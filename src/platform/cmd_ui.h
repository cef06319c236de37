#pragma once
// Command enabling: the update handlers of the documents and views receive a CCmdUI for
// the menu item or toolbar button they rule. The application runs every handler for every
// action when it is idle (app/), so the handlers themselves only say what they want.
#include <QAction>

class CCmdUI {
public:
    explicit CCmdUI(QAction* action) : m_action(action) {}

    void Enable(bool on = true) { m_action->setEnabled(on); }
    // 0 = unchecked, 1 = checked.
    void SetCheck(int check = 1) {
        m_action->setCheckable(true);
        m_action->setChecked(check != 0);
    }
    // A radio mark in a menu, a pressed button on a toolbar.
    void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }

    QAction* Action() const { return m_action; }

private:
    QAction* m_action;
};
