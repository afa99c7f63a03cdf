#pragma once
// The object names of the dialogs' controls: code and tests reach every
// control by these; the template tables tie each to its place and text.

namespace ui {

// The main window.
namespace mainDialog {
inline constexpr char codeList[] = "codeList";
inline constexpr char titleLabel[] = "titleLabel";
inline constexpr char modelEdit[] = "modelEdit";
inline constexpr char portGroup[] = "portGroup";
inline constexpr char com1Radio[] = "com1Radio";
inline constexpr char com2Radio[] = "com2Radio";
inline constexpr char com3Radio[] = "com3Radio";
inline constexpr char com4Radio[] = "com4Radio";
inline constexpr char baudSelector[] = "baudSelector";
inline constexpr char paritySelector[] = "paritySelector";
inline constexpr char asciiToHexButton[] = "asciiToHexButton";
inline constexpr char vgaEdit[] = "vgaEdit";
inline constexpr char videoEdit[] = "videoEdit";
inline constexpr char powerOnEdit[] = "powerOnEdit";
inline constexpr char powerOffEdit[] = "powerOffEdit";
inline constexpr char findButton[] = "findButton";
inline constexpr char showModelButton[] = "showModelButton";
inline constexpr char foundModelSelector[] = "foundModelSelector";
inline constexpr char saveButton[] = "saveButton";
inline constexpr char deleteButton[] = "deleteButton";
inline constexpr char addButton[] = "addButton";
inline constexpr char writeButton[] = "writeButton";
inline constexpr char serialLinkPlace[] = "serialLinkPlace";
inline constexpr char unusedTextEdit[] = "unusedTextEdit";
inline constexpr char l200v09Radio[] = "l200v09Radio";
inline constexpr char l600Radio[] = "l600Radio";
inline constexpr char helpButton[] = "helpButton";
inline constexpr char cableCheckButton[] = "cableCheckButton";
inline constexpr char codeCheckButton[] = "codeCheckButton";
inline constexpr char modifyButton[] = "modifyButton";
inline constexpr char l200v2010Radio[] = "l200v2010Radio";
inline constexpr char oneKeyLabel[] = "oneKeyLabel";
inline constexpr char oneKeyRadio[] = "oneKeyRadio";
inline constexpr char portSelector[] = "portSelector";
inline constexpr char searchPortsButton[] = "searchPortsButton";
inline constexpr char portToggleButton[] = "portToggleButton";
inline constexpr char unusedTabs[] = "unusedTabs";
// Entries of the window menu and of the code list's right-click menu.
inline constexpr char chooseLibraryAction[] = "chooseLibraryAction";
inline constexpr char importCsvAction[] = "importCsvAction";
inline constexpr char exportCsvAction[] = "exportCsvAction";
inline constexpr char undoDeleteAction[] = "undoDeleteAction";
inline constexpr char refreshAction[] = "refreshAction";
inline constexpr char readControllerAction[] = "readControllerAction";
}  // namespace mainDialog

// What a controller holds, read back.
namespace readBackDialog {
inline constexpr char resultText[] = "resultText";
inline constexpr char modelSelector[] = "modelSelector";
inline constexpr char selectModelButton[] = "selectModelButton";
inline constexpr char closeButton[] = "closeButton";
}  // namespace readBackDialog

// The projector code check terminal.
namespace codeCheckDialog {
inline constexpr char portSelector[] = "portSelector";
inline constexpr char baudSelector[] = "baudSelector";
inline constexpr char paritySelector[] = "paritySelector";
inline constexpr char dataBitsSelector[] = "dataBitsSelector";
inline constexpr char stopBitsSelector[] = "stopBitsSelector";
inline constexpr char hexDisplayCheck[] = "hexDisplayCheck";
inline constexpr char portToggleButton[] = "portToggleButton";
inline constexpr char clearButton[] = "clearButton";
inline constexpr char searchPortsButton[] = "searchPortsButton";
inline constexpr char receiveText[] = "receiveText";
inline constexpr char serialLinkPlace[] = "serialLinkPlace";
inline constexpr char exitButton[] = "exitButton";
inline constexpr char cancelButton[] = "cancelButton";
inline constexpr char unusedCloseButton[] = "unusedCloseButton";
// Beside the receive area: sending the chosen model's commands, saving.
inline constexpr char testModelLabel[] = "testModelLabel";
inline constexpr char sendVgaButton[] = "sendVgaButton";
inline constexpr char sendVideoButton[] = "sendVideoButton";
inline constexpr char sendPowerOnButton[] = "sendPowerOnButton";
inline constexpr char sendPowerOffButton[] = "sendPowerOffButton";
inline constexpr char saveButton[] = "saveButton";
// Under the receive area: the send line.
inline constexpr char sendEdit[] = "sendEdit";
inline constexpr char sendButton[] = "sendButton";
inline constexpr char sendModeSelector[] = "sendModeSelector";
inline constexpr char lineEndingSelector[] = "lineEndingSelector";
// Beside the receive area: the live log, time stamps, reopening, find.
inline constexpr char logButton[] = "logButton";
inline constexpr char showTimeCheck[] = "showTimeCheck";
inline constexpr char reopenCheck[] = "reopenCheck";
inline constexpr char findEdit[] = "findEdit";
inline constexpr char findPreviousButton[] = "findPreviousButton";
inline constexpr char findNextButton[] = "findNextButton";
}  // namespace codeCheckDialog

// What "记录到文件…" of the code check terminal writes, and how.
namespace logChoiceDialog {
inline constexpr char rawBytesRadio[] = "rawBytesRadio";
inline constexpr char shownTextRadio[] = "shownTextRadio";
inline constexpr char appendRadio[] = "appendRadio";
inline constexpr char replaceRadio[] = "replaceRadio";
inline constexpr char okButton[] = "okButton";
inline constexpr char cancelButton[] = "cancelButton";
}  // namespace logChoiceDialog

// What "保存…" of the code check terminal writes.
namespace saveChoiceDialog {
inline constexpr char shownTextRadio[] = "shownTextRadio";
inline constexpr char rawBytesRadio[] = "rawBytesRadio";
inline constexpr char timeStampCheck[] = "timeStampCheck";
inline constexpr char okButton[] = "okButton";
inline constexpr char cancelButton[] = "cancelButton";
}  // namespace saveChoiceDialog

// The about box.
namespace aboutDialog {
inline constexpr char okButton[] = "okButton";
}  // namespace aboutDialog

// The keyword query.
namespace queryDialog {
inline constexpr char keywordEdit[] = "keywordEdit";
inline constexpr char okButton[] = "okButton";
inline constexpr char cancelButton[] = "cancelButton";
}  // namespace queryDialog

// The help text.
namespace helpDialog {
inline constexpr char closeButton[] = "closeButton";
inline constexpr char cancelButton[] = "cancelButton";
}  // namespace helpDialog

}  // namespace ui
