/*
 * Builds the help dialog from its template with the popup window flags.
 */
#include "CHelpDlg.h"

#include "Templates.h"

CHelpDlg::CHelpDlg(QWidget* parent) : TemplateDialog(ui::helpDialogTemplate(), popupFlags(), parent) {}
