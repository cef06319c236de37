#pragma once
// Command numbers of the menus, the toolbar and the accelerators.
namespace cmd {
// File
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PAGE_SETUP = 57605;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_APP_ABOUT = 57664;
// Edit (keys only: nothing in this program handles them)
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
// Window
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
// View
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
// Measurement
inline constexpr int ID_START = 32771;
inline constexpr int ID_STOP = 32772;
inline constexpr int ID_COPY = 32774;
inline constexpr int ID_EXPORT = 32775;
inline constexpr int ID_PREFERENCES = 32776;
inline constexpr int ID_ANALOG_OUTPUT = 32784;
inline constexpr int ID_DIGITAL_OUTPUT = 32785;
inline constexpr int ID_RELAY_A = 32786;
inline constexpr int ID_RELAY_B = 32787;
inline constexpr int ID_TIME_SERIES = 32791;
inline constexpr int ID_SPECTRUM = 32792;
inline constexpr int ID_STATISTICS = 32793;
inline constexpr int ID_START_AVERAGING = 32795;
inline constexpr int ID_START_CONTINUOUS = 32796;
inline constexpr int ID_SPECTRUM_SETTINGS = 32797;
inline constexpr int ID_START_LOGGING = 32798;
// View: the unit of the spectrum (per view)
inline constexpr int ID_UNIT_POWER_DENSITY = 32820;      // V²/Hz
inline constexpr int ID_UNIT_AMPLITUDE_DENSITY = 32821;  // V/√Hz
inline constexpr int ID_UNIT_DECIBEL_DENSITY = 32822;    // dBV/√Hz
inline constexpr int ID_UNIT_DECIBEL_TONE = 32823;       // dBV
// View: zoom and cursors of the charts
inline constexpr int ID_ZOOM_FIT = 32830;
inline constexpr int ID_CURSORS = 32831;
// View: options of every window (stored)
inline constexpr int ID_AXIS_LABELS_IN_UNITS = 32832;
inline constexpr int ID_INPUT_CAPTION = 32833;
// View: a reference measurement beneath the window's own
inline constexpr int ID_VIEW_REFERENCE = 32834;
inline constexpr int ID_VIEW_NO_REFERENCE = 32835;
inline constexpr int ID_FREQUENCY_RESPONSE = 32850;  // Measurement > "Frequency response..."
// View: the two-channel modes
inline constexpr int ID_TRANSFER_FUNCTION = 32840;
inline constexpr int ID_COHERENCE = 32841;
inline constexpr int ID_XY = 32842;
inline constexpr int ID_EQUAL_VOLTS_PER_DIVISION = 32843;
inline constexpr int ID_TRIGGER_SETTINGS = 32844;
}  // namespace cmd
