#pragma once
// The frequency-response charts: gain (dB) above phase (°), sharing one logarithmic frequency
// axis labelled in hertz (10, 100, 1k, 10k), with the −3 dB and peak markers, an optional
// reference sweep drawn underneath, and a cursor with its readout. Drawn with a QPainter onto
// a window, an image or a printer page alike.
//
// Threads: the painting thread only; the data are the caller's copy.
#include <QPainter>
#include <QRect>
#include <vector>

struct BodeSeries {
    std::vector<double> hertz, gainDb, phaseDeg, groupDelay;
    std::vector<int> flags;  // 2 = low signal: drawn hollow
};

struct BodeData {
    BodeSeries sweep;
    BodeSeries reference;     // empty: none
    double fromHz = 10.0;     // the frequency axis: the sweep's range, so points arriving
    double toHz = 10000.0;    // one by one land in a fixed frame
    bool hasPeak = false;
    double peakHz = 0.0, peakDb = 0.0;
    bool hasLower = false, hasUpper = false;
    double lowerHz = 0.0, upperHz = 0.0;
    int cursor = -1;          // index into sweep, -1 for none
    QString title;            // above the charts, "" for none
};

// Where the two charts' plot areas lie inside `area` (for the mouse and the tests).
struct BodeLayout {
    QRect gain, phase;
    double fromHz = 1.0, toHz = 10.0;
    // The frequency under pixel column x (clamped to the axis).
    double HertzAt(int x) const;
    int XOf(double hertz) const;
};
BodeLayout LayoutBode(const QRect& area, const BodeData& data, double textScale = 1.0);

// Draws everything; textScale enlarges fonts and pens for printer pages.
void DrawBode(QPainter& painter, const QRect& area, const BodeData& data, double textScale = 1.0);

// The index of the sweep point nearest frequency `hertz` (in log f), -1 without points.
int NearestPoint(const BodeSeries& series, double hertz);
