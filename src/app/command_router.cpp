/*
 * Picks the handler for a command number from the objects present in the context, and keeps the
 * matching action's state in step. UpdateAction() and Route() both make that choice through
 * handlerFor(), so the state an action shows and the command it runs come from the same
 * registration.
 */
#include "app/command_router.h"

#include <QAction>

#include "platform/cmd_ui.h"

// Handlers are appended, and handlerFor() takes the first that fits: when two targets are present
// at once, the one registered earlier wins.
void CommandRouter::Add(int id, Target target, Command command, Update update) {
    m_handlers[id].append(Handler{target, std::move(command), std::move(update)});
}

// The pointer leads into m_handlers, so it must not be kept across an Add().
const CommandRouter::Handler* CommandRouter::handlerFor(int id, const CommandContext& context) const {
    const auto it = m_handlers.constFind(id);
    if (it == m_handlers.constEnd()) return nullptr;
    for (const Handler& handler : *it)
        if (targetPresent(handler.target, context)) return &handler;
    return nullptr;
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
        case Target::Response:
            return context.response != nullptr;
    }
    return false;
}

void CommandRouter::UpdateAction(int id, QAction* action, const CommandContext& context) const {
    if (!action) return;
    const Handler* it = handlerFor(id, context);
    if (it == nullptr) {
        action->setEnabled(false);
        return;
    }
    if (!it->update) {
        action->setEnabled(true);
        return;
    }
    // The handler works on a scratch action that starts enabled, and only what differs reaches
    // the real one, so an idle update that changes nothing repaints no button.
    m_scratch.setEnabled(true);
    // The present check state is copied in, so a handler that sets nothing but the enabled state
    // leaves the check mark as it was.
    m_scratch.setCheckable(action->isCheckable());
    m_scratch.setChecked(action->isChecked());
    CCmdUI cmdUI(&m_scratch);
    it->update(context, &cmdUI);
    if (action->isEnabled() != m_scratch.isEnabled()) action->setEnabled(m_scratch.isEnabled());
    if (action->isCheckable() != m_scratch.isCheckable()) action->setCheckable(m_scratch.isCheckable());
    if (action->isChecked() != m_scratch.isChecked()) action->setChecked(m_scratch.isChecked());
}

bool CommandRouter::Route(int id, QAction* action, const CommandContext& context) const {
    const Handler* it = handlerFor(id, context);
    if (it == nullptr) return false;
    if (action) {
        UpdateAction(id, action, context);
        // False therefore has two meanings for the caller: no handler has its object present, or
        // the command is disabled just now.
        if (!action->isEnabled()) return false;
    }
    it->command(context);
    return true;
}
