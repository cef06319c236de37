/*
 * Holds the menus, keys and toolbar as constant tables and cuts the document strings out of one
 * packed text. Each table is a function-local static: the first call builds it, and later calls
 * return a reference to the same vector. Menu items, keys and buttons carry only a command id, and
 * app/shell_commands.cpp binds handlers to ids. One id can therefore stand in a menu, on a key and
 * on the toolbar, as ID_START does, and lead to the same handler.
 */
#include "app/resources.h"

#include "app/command_ids.h"

namespace res {
using namespace cmd;

// Close has a use here although no document is open: registerResponse binds it for a
// frequency-response window too. The greyed Recent File row carries the first of the
// RecentFileList::kSize consecutive ids that registerApp binds.
const std::vector<MenuPopup>& NoDocumentMenu() {
    static const std::vector<MenuPopup> menu = {
        {"&File",
         {{ID_FILE_NEW, "&New\tCtrl+N"},
          {ID_FILE_OPEN, "&Open...\tCtrl+O"},
          {0, nullptr},
          {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
          {0, nullptr},
          {ID_FILE_MRU_FILE1, "Recent File", true},
          {0, nullptr},
          {ID_FILE_CLOSE, "&Close"},
          {ID_APP_EXIT, "E&xit"}}},
        {"&View", {{ID_VIEW_TOOLBAR, "&Toolbar"}, {ID_VIEW_STATUS_BAR, "&Status Bar"}}},
        {"&Help", {{ID_APP_ABOUT, "&About QEL..."}}},
    };
    return menu;
}

// A separator has a null text, so code that walks the items must test the id before it uses the
// text. Changing F5 to F7 in the Start row would alter the label and leave the key as it was. A
// new command needs a row here and an Add call in app/shell_commands.cpp.
const std::vector<MenuPopup>& DocumentMenu() {
    static const std::vector<MenuPopup> menu = {
        {"&File",
         {{ID_FILE_NEW, "&New\tCtrl+N"},
          {ID_FILE_OPEN, "&Open...\tCtrl+O"},
          {ID_FILE_CLOSE, "&Close"},
          {ID_FILE_SAVE, "&Save\tCtrl+S"},
          {ID_FILE_SAVE_AS, "Save &As..."},
          {0, nullptr},
          {ID_FILE_PRINT, "&Print...\tCtrl+P"},
          {ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
          {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
          {0, nullptr},
          {ID_FILE_MRU_FILE1, "Recent File", true},
          {0, nullptr},
          {ID_APP_EXIT, "E&xit"}}},
        {"&Measurement",
         {{ID_START, "Start\tF5"},
          {ID_START_AVERAGING, "Start averaging"},
          {ID_START_CONTINUOUS, "Start co&ntinuous"},
          {ID_START_LOGGING, "Start &logging…"},
          {ID_STOP, "Stop\tShift+F5"},
          {0, nullptr},
          {ID_SPECTRUM_SETTINGS, "Spectrum &settings..."},
          {ID_TRIGGER_SETTINGS, "&Trigger settings..."},
          {ID_PREFERENCES, "&Preferences"},
          {0, nullptr},
          {ID_FREQUENCY_RESPONSE, "&Frequency response..."}}},
        {"&Control",
         {{ID_ANALOG_OUTPUT, "&Analog output"},
          {ID_DIGITAL_OUTPUT, "&Digital output"},
          {0, nullptr},
          {ID_RELAY_A, "&Relay A"},
          {ID_RELAY_B, "R&elay B"}}},
        {"&Data", {{ID_COPY, "&Copy\tCtrl+C"}, {ID_EXPORT, "&Export\tCTRL+E"}}},
        {"&View",
         {{ID_VIEW_TOOLBAR, "&Toolbar"},
          {ID_VIEW_STATUS_BAR, "&Status Bar"},
          {0, nullptr},
          {ID_TIME_SERIES, "Time series"},
          {ID_SPECTRUM, "Spectrum"},
          {ID_STATISTICS, "Statistics"},
          {ID_TRANSFER_FUNCTION, "T&ransfer function"},
          {ID_COHERENCE, "C&oherence"},
          {ID_XY, "&XY"},
          {ID_EQUAL_VOLTS_PER_DIVISION, "&Equal volts per division"},
          {0, nullptr},
          {ID_UNIT_POWER_DENSITY, "&V²/Hz"},
          {ID_UNIT_AMPLITUDE_DENSITY, "V/√&Hz"},
          {ID_UNIT_DECIBEL_DENSITY, "d&BV/√Hz"},
          {ID_UNIT_DECIBEL_TONE, "&dBV"},
          {0, nullptr},
          {ID_ZOOM_FIT, "&Zoom to fit\tHome"},
          {ID_CURSORS, "C&ursors"},
          {ID_AXIS_LABELS_IN_UNITS, "Axis &labels in units"},
          {ID_INPUT_CAPTION, "&Input caption"},
          {0, nullptr},
          {ID_VIEW_REFERENCE, "Re&ference..."},
          {ID_VIEW_NO_REFERENCE, "&No reference"}}},
        {"&Window",
         {{ID_WINDOW_NEW, "&New Window"},
          {ID_WINDOW_CASCADE, "&Cascade"},
          {ID_WINDOW_TILE_HORZ, "&Tile"},
          {ID_WINDOW_ARRANGE, "&Arrange Icons"}}},
        {"&Help", {{ID_APP_ABOUT, "&About QEL..."}}},
    };
    return menu;
}

// Two keys may share an id, as Ctrl+Z and Alt+Backspace do, but each key sequence stands here
// once. Keep it so: Qt treats a shortcut bound twice in the same context as ambiguous.
const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        // The Data menu shows Ctrl+C and Ctrl+E: both act, wherever the focus is in the window.
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
        {QKeySequence(Qt::CTRL | Qt::Key_E), ID_EXPORT},
        {QKeySequence(Qt::Key_F5), ID_START},
        {QKeySequence(Qt::SHIFT | Qt::Key_F5), ID_STOP},
    };
    return table;
}

// A separator has a null icon and tool tip as well as id 0, so read the id first. Paths that begin
// with :/ are looked up in Qt's resource system, not on disk.
const std::vector<ToolbarButton>& ToolbarButtons() {
    static const std::vector<ToolbarButton> buttons = {
        {ID_FILE_NEW, ":/icons/new.png", "New"},
        {ID_FILE_OPEN, ":/icons/open.png", "Open"},
        {ID_FILE_SAVE, ":/icons/save.png", "Save"},
        {0, nullptr, nullptr},
        {ID_COPY, ":/icons/copy.png", "Copy"},
        {ID_EXPORT, ":/icons/export.png", "Export"},
        {0, nullptr, nullptr},
        {ID_START, ":/icons/start.png", "Start"},
        {ID_START_AVERAGING, ":/icons/start-averaging.png", "Start averaging"},
        {ID_START_CONTINUOUS, ":/icons/start-continuous.png", "Start continuous"},
        {ID_STOP, ":/icons/stop.png", "Stop"},
        {0, nullptr, nullptr},
        {ID_ANALOG_OUTPUT, ":/icons/analog-output.png", "Analog output"},
        {ID_RELAY_A, ":/icons/relay-a.png", "Relay A"},
        {ID_RELAY_B, ":/icons/relay-b.png", "Relay B"},
        {0, nullptr, nullptr},
        {ID_TIME_SERIES, ":/icons/time-series.png", "Time series"},
        {ID_SPECTRUM, ":/icons/spectrum.png", "Spectrum"},
        {ID_STATISTICS, ":/icons/statistics.png", "Statistics"},
        {0, nullptr, nullptr},
        {ID_FILE_PRINT, ":/icons/print.png", "Print"},
        {ID_APP_ABOUT, ":/icons/about.png", "About"},
    };
    return buttons;
}

// The enum value is the field's position. split() keeps empty parts, and that matters: the text
// opens with a line break, so field 0 is empty and kFilterName, 3, finds the filter name. With
// empty parts skipped, 3 would give .qel instead. An index outside the seven fields returns a null
// QString.
QString GetDocString(DocString index) {
    const QStringList fields = QString::fromLatin1(kDocStrings).split('\n');
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

// Qt splits the filters at ;; and reads each pattern from the parentheses, so the filter name in
// kDocStrings must keep its (*.qel).
QString FileDialogFilter() { return GetDocString(kFilterName) + QStringLiteral(";;All Files (*)"); }

}  // namespace res
