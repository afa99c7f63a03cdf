/*
 * Lays out in code, not from a template, a report of what a controller holds, as lines from
 * contentsLines, beside a combo box of the library models that hold the same codes. The select
 * button emits selectModelRequested with the combo's text and then closes; the default close
 * button just accepts.
 */
#include "ui/dialogs/ReadBackDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/templates/ControlNames.h"

namespace ui {

namespace names = ui::readBackDialog;

namespace {

// A layout gives a button no more than its caption needs, which leaves the
// caption against the frame: an average character's width on each side.
void giveRoom(QPushButton* button) {
    const QFontMetrics metrics = button->fontMetrics();
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // Example: a 60 px caption with a 7 px average character and a 2 px frame gives a minimum of
    // 60 + 2 × (7 + 2) = 78 px.
    button->setMinimumWidth(metrics.horizontalAdvance(button->text()) + 2 * (metrics.averageCharWidth() + frame));
}

}  // namespace

ReadBackDialog::ReadBackDialog(const writer::ControllerContents& held, const QStringList& matchingModels,
                               const QString& shownModel, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("readBackDialog"));
    setWindowTitle(QStringLiteral("读取控制器"));

    auto* text = new QPlainTextEdit(this);
    text->setObjectName(names::resultText);
    text->setReadOnly(true);
    text->setPlainText(writer::contentsLines(held, matchingModels).join(QLatin1Char('\n')));

    m_modelSelector = new QComboBox(this);
    m_modelSelector->setObjectName(names::modelSelector);
    m_modelSelector->addItems(matchingModels);
    // Without a match, or with an empty shownModel, the combo stays on the first entry that
    // addItems selected.
    if (const int shown = matchingModels.indexOf(shownModel); shown >= 0 && !shownModel.isEmpty())
        m_modelSelector->setCurrentIndex(shown);
    auto* select = new QPushButton(QStringLiteral("在列表中选中此型号"), this);
    select->setObjectName(names::selectModelButton);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(names::closeButton);
    // As the default button, Enter closes the dialog instead of selecting a model.
    close->setDefault(true);
    giveRoom(select);
    giveRoom(close);
    // Nothing to select when no model holds these codes.
    m_modelSelector->setEnabled(!matchingModels.isEmpty());
    select->setEnabled(!matchingModels.isEmpty());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("型号："), this));
    buttons->addWidget(m_modelSelector, 1);
    buttons->addWidget(select);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    resize(520, 300);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(select, &QPushButton::clicked, this, [this] {
        emit selectModelRequested(m_modelSelector->currentText());
        // The signal goes out before accept, so receivers run while the dialog is still open.
        accept();
    });
}

}  // namespace ui
