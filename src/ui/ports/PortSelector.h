#pragma once
// The drop-down list of serial ports. Its entries ("name(description)" or a
// bare name) are often longer than the place the template gives it: the
// popup is as wide as its longest entry, the closed box shows a text that
// does not fit with its middle elided (both ends stay: the path's start and
// the description's closing bracket) and its tooltip holds the whole text.
#include <QComboBox>

namespace ui {

class PortSelector : public QComboBox {
    Q_OBJECT
public:
    explicit PortSelector(QWidget* parent = nullptr);

    // What the closed box shows of the current entry.
    QString shownText() const;
    // The popup's width: the widest entry whole, with its padding and the
    // scroll bar; never narrower than the box.
    int popupWidth() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;
};

}  // namespace ui
