#pragma once
// Which object handles a command number, and whether the command is enabled now. Commands go
// to the active view, its document, the main frame or the application, as each is
// registered; a command whose handler has no object to go to (no document open) or that has no
// handler at all is disabled and does nothing.
#include <QAction>
#include <QHash>
#include <functional>

class CChildFrame;
class CCmdUI;
class CMainFrame;
class CQELApp;
class CQELDoc;
class CQELView;

struct CommandContext {
    CQELApp* app = nullptr;
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;  // the active document window
    CQELDoc* doc = nullptr;        // its document
    CQELView* view = nullptr;      // its view
};

class CommandRouter {
public:
    enum class Target { App, Frame, Document, View };
    using Command = std::function<void(const CommandContext&)>;
    using Update = std::function<void(const CommandContext&, CCmdUI*)>;

    // `update` may be empty: the command is then enabled whenever its target exists.
    void Add(int id, Target target, Command command, Update update = {});
    bool Has(int id) const { return m_handlers.contains(id); }

    // Brings `action` up to date: enabled, check marks.
    void UpdateAction(int id, QAction* action, const CommandContext& context) const;
    // Runs command `id` when it is enabled in `context`. `action`, when given, is brought up to
    // date first, so a key pressed before the idle update cannot run a disabled command.
    bool Route(int id, QAction* action, const CommandContext& context) const;

private:
    struct Handler {
        Target target;
        Command command;
        Update update;
    };
    static bool targetPresent(Target target, const CommandContext& context);

    QHash<int, Handler> m_handlers;
    mutable QAction m_scratch;
};
