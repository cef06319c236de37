#pragma once
// The question asked before a document with an unsaved measurement goes (its last window
// closed, or the program closed): Save, Discard or Cancel, once per document.
//
// User-interface thread only.
#include <QString>

namespace measurement_keeping {

// "The measurement in QEL1 has not been saved.\nSave it before closing?"
QString Question(const QString& documentTitle);

enum class Answer { Save, Discard, Cancel };
// Asks through AfxMessageBox with the Save, Discard and Cancel buttons.
Answer Ask(const QString& documentTitle);

}  // namespace measurement_keeping
