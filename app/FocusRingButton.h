#pragma once
// A flat picture button that shows a focus ring: the style draws none on a
// flat (auto-raised) tool button, so a user tabbing onto it could not see
// where the keyboard focus stands.
#include <QToolButton>

namespace zyn {

class TFocusRingButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace zyn
