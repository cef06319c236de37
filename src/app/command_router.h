#pragma once
// Which object handles a command number, and whether the command is enabled now. Commands go
// to the active view, its document, the active frequency-response window, the main frame or the
// application, as each is registered; a command may have a handler for each kind of window
// (File > Save for a measurement document and for a sweep), and the first whose object is
// there takes it. A command whose handlers have no object to go to (no document open) or that
// has no handler at all is disabled and does nothing.
#include <QAction>
#include <QHash>
#include <functional>

class CChildFrame;
class CCmdUI;
class CMainFrame;
class CQELApp;
class CQELDoc;
class CQELView;
class CResponseWindow;

struct CommandContext {
    CQELApp* app = nullptr;
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;  // the active document window
    CQELDoc* doc = nullptr;        // its document
    CQELView* view = nullptr;      // its view
    CResponseWindow* response = nullptr;  // the active window when it shows a frequency response
};

class CommandRouter {
public:
    enum class Target { App, Frame, Document, View, Response };
    using Command = std::function<void(const CommandContext&)>;
    using Update = std::function<void(const CommandContext&, CCmdUI*)>;

    // `update` may be empty: the command is then enabled whenever its target exists. A second
    // Add for the same id adds a handler for another target.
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
    // The first handler of `id` whose target is there; nullptr when none is.
    const Handler* handlerFor(int id, const CommandContext& context) const;

    QHash<int, QList<Handler>> m_handlers;
    mutable QAction m_scratch;
};
