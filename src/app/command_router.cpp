#include "app/command_router.h"

#include <QAction>

#include "platform/cmd_ui.h"

void CommandRouter::Add(int id, Target target, Command command, Update update) {
    m_handlers.insert(id, Handler{target, std::move(command), std::move(update)});
}

bool CommandRouter::targetPresent(Target target, const CommandContext& context) {
    switch (target) {
        case Target::App:
            return context.app != nullptr;
        case Target::Frame:
            return context.frame != nullptr;
        case Target::Document:
            return context.doc != nullptr;
        case Target::View:
            return context.view != nullptr;
    }
    return false;
}

void CommandRouter::UpdateAction(int id, QAction* action, const CommandContext& context) const {
    if (!action) return;
    const auto it = m_handlers.constFind(id);
    if (it == m_handlers.constEnd() || !targetPresent(it->target, context)) {
        action->setEnabled(false);
        return;
    }
    if (!it->update) {
        action->setEnabled(true);
        return;
    }
    CCmdUI cmdUI(action);
    cmdUI.Enable(true);
    it->update(context, &cmdUI);
}

bool CommandRouter::Route(int id, QAction* action, const CommandContext& context) const {
    const auto it = m_handlers.constFind(id);
    if (it == m_handlers.constEnd() || !targetPresent(it->target, context)) return false;
    if (action) {
        UpdateAction(id, action, context);
        if (!action->isEnabled()) return false;
    }
    it->command(context);
    return true;
}
