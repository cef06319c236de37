#pragma once
// The shell's resources as tables: the two menus, the accelerator table, the toolbar and the
// strings. The texts are exact; a '\t' in a menu text puts the key name at the right edge,
// and that name is only text: the keys that act are those of the accelerator table.
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <vector>

namespace res {

struct MenuItem {
    int id;  // 0: a separator
    const char* text;
    bool grayed = false;
};

struct MenuPopup {
    const char* title;
    std::vector<MenuItem> items;
};

// Menu 128: while no document is open.
const std::vector<MenuPopup>& NoDocumentMenu();
// Menu 129: while a document is active.
const std::vector<MenuPopup>& DocumentMenu();

struct Accelerator {
    QKeySequence key;
    int id;
};
// Accelerator table 128.
const std::vector<Accelerator>& Accelerators();

struct ToolbarButton {
    int id;            // 0: a separator
    const char* icon;  // resource path of the 16 x 15 image (a @2x file stands beside it)
    const char* toolTip;
};
// Toolbar 128.
const std::vector<ToolbarButton>& ToolbarButtons();

// String 128 (main frame title) and 57344 (application name).
inline constexpr const char* kMainTitle = "QEL";
inline constexpr const char* kAppName = "QEL";
// String 129: window title (empty), document name, new-file type name, filter name, filter
// extension, file type identifier, file type name.
inline constexpr const char* kDocStrings = "\nQEL\nQEL\nQEL Files (*.qel)\n.qel\nQEL.Document\nQEL.Document";
enum DocString {
    kWindowTitle,
    kDocName,
    kFileNewName,
    kFilterName,
    kFilterExt,
    kRegFileTypeId,
    kRegFileTypeName
};
QString GetDocString(DocString index);
// "QEL Files (*.qel);;All Files (*)" for the file dialogs.
QString FileDialogFilter();

// Icon 128 (the application) and 129 (the document).
inline constexpr const char* kAppIcon = ":/icons/qel.png";
inline constexpr const char* kDocIcon = ":/icons/qel-document.png";

}  // namespace res
