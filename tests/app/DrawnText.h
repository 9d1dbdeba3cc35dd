#pragma once
// The text a widget draws, read back from the drawing itself: the widget is
// painted onto a device whose engine notes each text item and where it
// lands, so a test sees what the user sees (a cut number, a scrolled field).
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

namespace zyn::test {

struct TDrawnText {
    QString Text;
    QRectF Box; // in the painted widget's coordinates
};

class TTextRecorder final : public QPaintDevice {
public:
    explicit TTextRecorder(QSize Size) : FSize(Size) {}
    ~TTextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &FEngine; }
    const std::vector<TDrawnText>& Texts() const { return FEngine.Texts; }

protected:
    int metric(PaintDeviceMetric Metric) const override {
        switch (Metric) {
        case PdmWidth:
            return FSize.width();
        case PdmHeight:
            return FSize.height();
        case PdmWidthMM:
            return FSize.width() * 254 / 960;
        case PdmHeightMM:
            return FSize.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class TEngine final : public QPaintEngine {
    public:
        TEngine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Shapes are not needed; the defaults would turn each into the other.
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& At, const QTextItem& Item) override {
            const QRectF box(At.x(), At.y() - Item.ascent(), Item.width(),
                             Item.ascent() + Item.descent());
            Texts.push_back({Item.text(), painter()->combinedTransform().mapRect(box)});
        }
        Type type() const override { return User; }
        std::vector<TDrawnText> Texts;
    };
    QSize FSize;
    mutable TEngine FEngine;
};

// Everything Widget draws of itself and its children, in draw order.
inline std::vector<TDrawnText> DrawnTexts(QWidget* Widget) {
    TTextRecorder recorder(Widget->size());
    Widget->render(&recorder);
    return recorder.Texts();
}

} // namespace zyn::test
