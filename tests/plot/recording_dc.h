#pragma once
// A drawing context that records every drawing call (and still draws, when given an image),
// so that tests can check what a chart asked for: coordinates, texts, fonts, pens and clips.
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "platform/cdc.h"

struct DrawCall {
    DrawCall(std::string name, std::vector<int> values = {}) : op(std::move(name)), args(std::move(values)) {}
    std::string op;  // "MoveTo", "LineTo", "Polyline", "Polygon", "Rectangle", "Ellipse",
                     // "TextOut", "DrawText", "Pen", "Font", "Clip"
    std::vector<int> args;
    std::vector<POINT> points;  // Polyline, Polygon
    QString text;               // TextOut, DrawText
    int style = 0;              // Pen: pen style; Font: escapement
    COLORREF color = 0;         // Pen colour
};

class RecordingDC : public CDC {
public:
    RecordingDC() = default;
    explicit RecordingDC(QImage* image) : CDC(image) {}

    std::vector<DrawCall> calls;

    CPoint MoveTo(int x, int y) override {
        calls.push_back({"MoveTo", {x, y}});
        return CDC::MoveTo(x, y);
    }
    bool LineTo(int x, int y) override {
        calls.push_back({"LineTo", {x, y}});
        return CDC::LineTo(x, y);
    }
    bool Polyline(const POINT* points, int count) override {
        DrawCall call{"Polyline", {count}};
        call.points.assign(points, points + count);
        calls.push_back(call);
        return CDC::Polyline(points, count);
    }
    bool Polygon(const POINT* points, int count) override {
        DrawCall call{"Polygon", {count}};
        call.points.assign(points, points + count);
        calls.push_back(call);
        return CDC::Polygon(points, count);
    }
    bool Rectangle(int l, int t, int r, int b) override {
        calls.push_back({"Rectangle", {l, t, r, b}});
        return CDC::Rectangle(l, t, r, b);
    }
    bool Ellipse(int l, int t, int r, int b) override {
        calls.push_back({"Ellipse", {l, t, r, b}});
        return CDC::Ellipse(l, t, r, b);
    }
    bool TextOut(int x, int y, const QString& text) override {
        DrawCall call{"TextOut", {x, y}};
        call.text = text;
        call.style = GetCurrentFont()->GetEscapement();
        call.args.push_back(GetCurrentFont()->GetLogFont().lfHeight);
        calls.push_back(call);
        return CDC::TextOut(x, y, text);
    }
    int DrawText(const QString& text, RECT* rect, unsigned format) override {
        DrawCall call{"DrawText",
                      {rect->left, rect->top, rect->right, rect->bottom, static_cast<int>(format)}};
        call.text = text;
        call.args.push_back(GetCurrentFont()->GetLogFont().lfHeight);
        calls.push_back(call);
        return CDC::DrawText(text, rect, format);
    }
    CPen* SelectObject(CPen* pen) override {
        DrawCall call{"Pen", {pen->GetWidth()}};
        call.style = pen->GetStyle();
        call.color = pen->GetColor();
        calls.push_back(call);
        return CDC::SelectObject(pen);
    }
    CBrush* SelectObject(CBrush* brush) override { return CDC::SelectObject(brush); }
    CFont* SelectObject(CFont* font) override {
        DrawCall call{"Font", {font->GetLogFont().lfHeight}};
        call.style = font->GetEscapement();
        calls.push_back(call);
        return CDC::SelectObject(font);
    }
    int SelectClipRgn(CRgn* rgn) override {
        DrawCall call{"Clip", {}};
        if (rgn) {
            CRect r = rgn->GetBoundingRect();
            call.args = {r.left, r.top, r.right, r.bottom};
        }
        calls.push_back(call);
        return CDC::SelectClipRgn(rgn);
    }

    // The calls made after the pen of this colour was selected (a series' or a marker's
    // drawing), up to the next pen selection.
    std::vector<DrawCall> CallsWithPen(COLORREF color) const {
        std::vector<DrawCall> out;
        bool on = false;
        for (const DrawCall& c : calls) {
            if (c.op == "Pen") {
                on = c.color == color && c.style == PS_SOLID;
                continue;
            }
            if (on) out.push_back(c);
        }
        return out;
    }

    size_t Count(const std::string& op) const {
        size_t n = 0;
        for (const DrawCall& c : calls) n += c.op == op;
        return n;
    }
};
