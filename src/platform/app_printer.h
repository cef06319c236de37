#pragma once
// The application's printer settings: File › Print Setup changes them and every print and
// print preview starts from them, as one printer choice per program run.
// User-interface thread only; created on first use, after the QApplication.
class QPrinter;

QPrinter& AfxGetAppPrinter();
