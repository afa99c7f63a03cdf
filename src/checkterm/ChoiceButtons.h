#pragma once
// The 确定/取消 row of the terminal's small choice dialogs, wired to accept
// and reject, with the object names tests reach the buttons by.
class QDialog;
class QDialogButtonBox;

namespace checkterm {

QDialogButtonBox* okCancelButtons(QDialog* dialog, const char* okName, const char* cancelName);

}  // namespace checkterm
