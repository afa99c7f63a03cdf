#pragma once
// The 10 by 10 port lamp: the top-left corner of the lit (red) or unlit
// (grey) lamp picture. It keeps the state it was last drawn with, so a repaint never
// shows a port lit that was drawn unlit.
#include <QWidget>

namespace ui {

class PortLamp : public QWidget {
    Q_OBJECT
public:
    explicit PortLamp(QWidget* parent = nullptr);

    void setLit(bool lit);
    bool isLit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = true;
};

}  // namespace ui
