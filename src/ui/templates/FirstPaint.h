#pragma once
// For the start-up benchmark: a dialog that prints "first_paint" and ends as
// soon as its first paint has returned.
class QDialog;

namespace ui {

void endAfterFirstPaint(QDialog* dialog);

}  // namespace ui
