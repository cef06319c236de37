// Clipping of curve segments to a fixed (manual) range, in world coordinates, edge by edge.
#include <cmath>

#include "plot/plot.h"

namespace {

// Closed interval, either order of its ends.
bool Between(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

// Below this a difference counts as none: the segment is vertical, horizontal or a point.
constexpr double kFlat = 1e-200;

}  // namespace

bool CPlot::NeverCrosses(double) { return false; }

bool CPlot::CrossesYVertical(double Y) {
    if (!(m_xMin <= m_prevX && m_prevX <= m_xMax) || !Between(Y, m_prevY, m_curY)) return false;
    m_crossX = m_prevX;
    m_crossY = Y;
    return true;
}

bool CPlot::CrossesXHorizontal(double X) {
    if (!(m_yMin <= m_prevY && m_prevY <= m_yMax) || !Between(X, m_prevX, m_curX)) return false;
    m_crossX = X;
    m_crossY = m_prevY;
    return true;
}

bool CPlot::CrossesX(double X) {
    const double y = m_prevY + (X - m_prevX) * m_slope;
    if (!(m_yMin <= y && y <= m_yMax) || !Between(y, m_prevY, m_curY)) return false;
    m_crossX = X;
    m_crossY = y;
    return true;
}

bool CPlot::CrossesY(double Y) {
    const double x = m_prevX + (Y - m_prevY) / m_slope;
    if (!(m_xMin <= x && x <= m_xMax) || !Between(x, m_prevX, m_curX)) return false;
    m_crossX = x;
    m_crossY = Y;
    return true;
}

// Edge `which` of the fixed order y min, y max, x min, x max: true, with the crossing in
// (cx, cy), when the segment crosses it.
bool CPlot::FindCrossing(int which, double& cx, double& cy) {
    bool hit = false;
    switch (which) {
        case 0:
            hit = (this->*m_yEdgeTest)(m_yMin);
            break;
        case 1:
            hit = (this->*m_yEdgeTest)(m_yMax);
            break;
        case 2:
            hit = (this->*m_xEdgeTest)(m_xMin);
            break;
        case 3:
            hit = (this->*m_xEdgeTest)(m_xMax);
            break;
        default:
            break;
    }
    if (hit) {
        cx = m_crossX;
        cy = m_crossY;
    }
    return hit;
}

bool CPlot::ClipSegment(bool connect) {
    if (!connect) {
        m_devX = WorldToDeviceX(m_curX);
        m_devY = WorldToDeviceY(m_curY);
        m_curInside = Inside(m_curX, m_curY);
        return m_curInside;
    }

    const double dx = m_curX - m_prevX;
    const double dy = m_curY - m_prevY;
    const bool noDx = std::fabs(dx) <= kFlat;
    const bool noDy = std::fabs(dy) <= kFlat;
    if (noDx && noDy) return false;
    if (noDx) {
        m_xEdgeTest = &CPlot::NeverCrosses;
        m_yEdgeTest = &CPlot::CrossesYVertical;
    } else if (noDy) {
        m_xEdgeTest = &CPlot::CrossesXHorizontal;
        m_yEdgeTest = &CPlot::NeverCrosses;
    } else {
        m_slope = dy / dx;
        m_xEdgeTest = &CPlot::CrossesX;
        m_yEdgeTest = &CPlot::CrossesY;
    }

    m_curInside = Inside(m_curX, m_curY);
    if (m_curInside) {
        m_devX = WorldToDeviceX(m_curX);
        m_devY = WorldToDeviceY(m_curY);
    }

    bool result = false;
    double cx = 0;
    double cy = 0;
    if (m_prevInside && m_curInside) {
        result = true;
    } else if (m_prevInside) {
        // Leaving: the line ends where it crosses the edge.
        for (int edge = 0; edge < 4 && !result; ++edge) {
            if (FindCrossing(edge, cx, cy)) {
                m_devX = WorldToDeviceX(cx);
                m_devY = WorldToDeviceY(cy);
                result = true;
            }
        }
    } else if (m_curInside) {
        // Entering: the line starts where it crosses the edge.
        for (int edge = 0; edge < 4 && !result; ++edge) {
            if (FindCrossing(edge, cx, cy)) {
                m_pDC->MoveTo(WorldToDeviceX(cx), WorldToDeviceY(cy));
                result = true;
            }
        }
    } else {
        // Passing through: visible between the first two crossings, if there are two.
        int found = 0;
        for (int edge = 0; edge < 4 && !result; ++edge) {
            if (!FindCrossing(edge, cx, cy)) continue;
            if (++found == 1) {
                m_pDC->MoveTo(WorldToDeviceX(cx), WorldToDeviceY(cy));
            } else {
                m_devX = WorldToDeviceX(cx);
                m_devY = WorldToDeviceY(cy);
                result = true;
            }
        }
    }

    m_prevX = m_curX;
    m_prevY = m_curY;
    m_prevInside = m_curInside;
    return result;
}
