/*
 * Holds every dialog's layout as data. Each template gives a caption, a size, a font face and
 * point size, and a list of controls. Each control has an object name, a numeric id, a kind, a
 * text and a rectangle, optionally followed by style flags, list items and a set number.
 * Rectangles are in template units, which TemplateDialog turns into pixels through the base units
 * of the template's font, so the same numbers scale with the font. Each template is a
 * function-local static, built on the first call and returned by reference for the rest of the
 * run.
 */
#include "ui/templates/Templates.h"

#include "ui/templates/ControlNames.h"

namespace ui {

namespace {

using K = ControlKind;

// Takes x, y, width and height in that order, so a line reads like the template it describes;
// at(18, 152, 470, 201) spans x 18..487 and y 152..352.
QRect at(int x, int y, int w, int h) { return QRect(x, y, w, h); }

}  // namespace

// Main window layout: the code list fills the middle band (y 152..352). The port and line settings
// sit above it on the left and the four command fields in the frame on the right from x 177. The
// action buttons, the controller radios and the step hint sit below it.
const DialogTemplate& mainDialogTemplate() {
    // The four COM radios are Hidden and share set number 1. The port selector and search button
    // sit in the same spot inside the port group box (x 18..113, y 65..148), so the visible port
    // choice is the selector. The three controller radios share set number 2 inside the frame at x
    // 427. The one-key radio is a ManualRadio with no set number, so it belongs to neither set.
    static const DialogTemplate t{
        102,
        QStringLiteral("写码程序"),
        QSize(510, 459),
        QStringLiteral("宋体"),
        9,
        {
            {mainDialog::codeList, 1015, K::ListView, {}, at(18, 152, 470, 201)},
            {mainDialog::titleLabel, 1036, K::Static, QStringLiteral("投影机RS232控制码写入软件"), at(122, 9, 269, 21)},
            {nullptr, 0, K::Static, QStringLiteral("投影机型号："), at(35, 43, 49, 8)},
            {mainDialog::modelEdit, 1001, K::Edit, {}, at(87, 41, 104, 14), ReadOnly | AutoHScroll},
            {mainDialog::portGroup, 1038, K::GroupBox, QStringLiteral("串口选择"), at(18, 65, 96, 84)},
            {mainDialog::com1Radio, 1002, K::AutoRadio, QStringLiteral("COM1"), at(38, 78, 32, 10), Hidden, {}, 1},
            {mainDialog::com2Radio, 1003, K::AutoRadio, QStringLiteral("COM2"), at(38, 96, 32, 10), Hidden, {}, 1},
            {mainDialog::com3Radio, 1005, K::AutoRadio, QStringLiteral("COM3"), at(38, 114, 32, 10), Hidden, {}, 1},
            {mainDialog::com4Radio, 1009, K::AutoRadio, QStringLiteral("COM4"), at(38, 132, 32, 10), Hidden, {}, 1},
            {nullptr, 0, K::GroupBox, QStringLiteral("波特率选择"), at(117, 65, 53, 27)},
            {mainDialog::baudSelector, 1006, K::DropList, {}, at(119, 79, 48, 104), Disabled | VScroll,
             {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
              QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")}},
            {nullptr, 0, K::GroupBox, QStringLiteral("校验型号"), at(117, 97, 53, 27)},
            {mainDialog::paritySelector, 1007, K::DropList, {}, at(120, 111, 48, 77), Disabled | Sorted,
             {QStringLiteral("无"), QStringLiteral("奇"), QStringLiteral("偶")}},
            {mainDialog::asciiToHexButton, 1008, K::PushButton, QStringLiteral("ASCII->16进制"), at(115, 132, 57, 14), Disabled},
            {nullptr, 0, K::GroupBox,
             QStringLiteral("----------------------------------发送命令----------------------------"),
             at(177, 65, 311, 83)},
            {nullptr, 0, K::Static, QStringLiteral("VGA"), at(190, 79, 13, 8)},
            {nullptr, 0, K::Static, QStringLiteral("VIDEO"), at(188, 96, 21, 8)},
            {nullptr, 0, K::Static, QStringLiteral("POWER ON"), at(183, 115, 33, 8)},
            {nullptr, 0, K::Static, QStringLiteral("POWER OFF"), at(183, 131, 37, 8)},
            {mainDialog::vgaEdit, 1016, K::CommandEdit, {}, at(227, 74, 248, 14), ReadOnly | AutoHScroll | VScroll},
            {mainDialog::videoEdit, 1017, K::CommandEdit, {}, at(227, 92, 248, 14), ReadOnly | AutoHScroll | VScroll},
            {mainDialog::powerOnEdit, 1018, K::CommandEdit, {}, at(227, 111, 248, 14), ReadOnly | AutoHScroll | VScroll},
            {mainDialog::powerOffEdit, 1019, K::CommandEdit, {}, at(227, 130, 248, 14), ReadOnly | AutoHScroll | VScroll},
            {nullptr, 0, K::GroupBox, {}, at(16, 368, 137, 40)},
            {mainDialog::findButton, 1020, K::PushButton, QStringLiteral("查找"), at(20, 376, 50, 14)},
            {mainDialog::showModelButton, 1021, K::PushButton, QStringLiteral("显示此型号"), at(20, 392, 50, 14)},
            {mainDialog::foundModelSelector, 1022, K::DropList, {}, at(72, 392, 79, 130), Sorted | VScroll},
            {nullptr, 0, K::Static, QStringLiteral("选择投影机型号"), at(80, 380, 57, 8)},
            {mainDialog::saveButton, 1023, K::PushButton, QStringLiteral("保存当前型号"), at(177, 372, 53, 14)},
            {mainDialog::deleteButton, 1024, K::PushButton, QStringLiteral("删除当前型号"), at(177, 392, 53, 14)},
            {mainDialog::addButton, 1025, K::PushButton, QStringLiteral("添加型号"), at(294, 373, 37, 14)},
            {mainDialog::writeButton, 1026, K::DefaultPushButton, QStringLiteral("写码"), at(294, 391, 38, 14)},
            {mainDialog::serialLinkPlace, 1028, K::SerialControl, {}, at(7, 7, 25, 25)},
            {mainDialog::unusedTextEdit, 1029, K::MultiLineEdit, {}, at(335, 37, 131, 21), Hidden | AutoVScroll | AutoHScroll | WantReturn | VScroll},
            {nullptr, 0, K::GroupBox, QStringLiteral("--中控型号-"), at(427, 362, 69, 53)},
            {mainDialog::l200v09Radio, 1034, K::AutoRadio, QStringLiteral("L200(09版)"), at(432, 375, 56, 10), 0, {}, 2},
            {mainDialog::l600Radio, 1035, K::AutoRadio, QStringLiteral("L600"), at(432, 398, 32, 10), 0, {}, 2},
            {mainDialog::helpButton, 1039, K::PushButton, QStringLiteral("帮助信息"), at(337, 374, 50, 14)},
            {mainDialog::cableCheckButton, 1027, K::PushButton, QStringLiteral("串口线测试"), at(238, 391, 45, 14)},
            {mainDialog::codeCheckButton, 1040, K::PushButton, QStringLiteral("投影机码测试"), at(338, 391, 50, 14)},
            {mainDialog::modifyButton, 1030, K::PushButton, QStringLiteral("修改型号"), at(238, 373, 46, 14)},
            {mainDialog::l200v2010Radio, 1041, K::AutoRadio, QStringLiteral("L200(2010版)"), at(432, 387, 64, 10), 0, {}, 2},
            {mainDialog::oneKeyLabel, 1052, K::Static, QStringLiteral("一键通"), at(397, 374, 25, 8)},
            {mainDialog::oneKeyRadio, 1045, K::ManualRadio, QStringLiteral("开启"), at(395, 387, 32, 10)},
            {nullptr, 0, K::Static, QStringLiteral("写码简明步骤："), at(17, 413, 57, 8)},
            {nullptr, 0, K::Static,
             QStringLiteral("连接好串口线->串口线连接测试->选择投影机型号->选择对应的中控型号->点击\"写码\"->投影机代码测试"),
             at(69, 424, 412, 23)},
            {mainDialog::portSelector, 1047, K::PortSelector, {}, at(19, 91, 91, 79), VScroll},
            {mainDialog::searchPortsButton, 1048, K::PushButton, QStringLiteral("搜索串口"), at(20, 111, 90, 14)},
            {mainDialog::portToggleButton, 1049, K::PushButton, QStringLiteral("打开串口"), at(1, 145, 71, 14), Hidden},
            {nullptr, 0, K::Static, QStringLiteral("串口状态"), at(68, 77, 33, 8)},
            {mainDialog::unusedTabs, 1050, K::TabControl, {}, at(51, 126, 50, 30)},
        }};
    // In the entries above, the baud and parity lists and the ASCII button start Disabled and the
    // four command fields start ReadOnly. writeButton is the only DefaultPushButton in this
    // template. The baud list's height of 104 reaches far below its 27-high group box, so that
    // number is not the height of the closed box.
    return t;
}

// About box: an icon, two lines of text and one default button with id 1. The width of 235 leaves
// the button at the right edge (x 178 + 50 - 1 = 227).
const DialogTemplate& aboutDialogTemplate() {
    static const DialogTemplate t{100,
                                  QStringLiteral("关于 Velmaro"),
                                  QSize(235, 55),
                                  QStringLiteral("宋体"),
                                  9,
                                  {
                                      {nullptr, 0, K::Icon, {}, at(11, 17, 20, 20)},
                                      {nullptr, 0, K::Static, QStringLiteral("Velmaro 1.0 版"), at(40, 10, 119, 8)},
                                      {nullptr, 0, K::Static, QStringLiteral("版权所有 (C) CodeWriter 开发者"), at(40, 25, 119, 8)},
                                      {aboutDialog::okButton, 1, K::DefaultPushButton, QStringLiteral("确定"), at(178, 7, 50, 14)},
                                  }};
    return t;
}

// Keyword query: the edit sits under the prompt and scrolls sideways for long keywords. 确定 is the
// default button with id 1 and 取消 has id 2, the same ids the help and code check templates give
// their button pairs. Its rectangles are scaled by the 10-point font's base units, not the main
// window's 9-point ones.
const DialogTemplate& queryDialogTemplate() {
    static const DialogTemplate t{130,
                                  QStringLiteral("查询页面"),
                                  QSize(209, 94),
                                  QStringLiteral("宋体"),
                                  10,
                                  {
                                      {queryDialog::keywordEdit, 1025, K::Edit, {}, at(7, 77, 160, 10), AutoHScroll},
                                      {queryDialog::okButton, 1, K::DefaultPushButton, QStringLiteral("确定"), at(152, 7, 50, 14)},
                                      {queryDialog::cancelButton, 2, K::PushButton, QStringLiteral("取消"), at(152, 24, 50, 14)},
                                      {nullptr, 0, K::Static, QStringLiteral("请输入需要查找的投影机型号关键字"), at(7, 10, 129, 8)},
                                  }};
    return t;
}

// Send status box: a single label in the System face at 10 points, with no buttons of its own.
const DialogTemplate& statusDialogTemplate() {
    static const DialogTemplate t{131,
                                  QStringLiteral("发送状态"),
                                  QSize(167, 50),
                                  QStringLiteral("System"),
                                  10,
                                  {
                                      {nullptr, 0, K::Static, QStringLiteral("正在发送中。。。"), at(42, 21, 65, 8)},
                                  }};
    return t;
}

// Help box: one visible button, 关闭, with id 1, and a hidden Cancel with id 2. The five explanation
// labels are stacked with tops at y 27, 49, 73, 96 and 122, the last ending at y 150. They are 296
// or 297 wide, with heights from 19 to 29.
const DialogTemplate& helpDialogTemplate() {
    static const DialogTemplate t{
        132,
        QStringLiteral("帮助信息"),
        QSize(326, 161),
        QStringLiteral("宋体"),
        10,
        {
            // The OK button, hidden in the original, closes the box from its place.
            {helpDialog::closeButton, 1, K::DefaultPushButton, QStringLiteral("关闭"), at(273, 7, 50, 14)},
            {helpDialog::cancelButton, 2, K::PushButton, QStringLiteral("Cancel"), at(206, 7, 50, 14), Hidden},
            {nullptr, 0, K::Static, QStringLiteral("操作说明："), at(10, 18, 47, 8)},
            {nullptr, 0, K::Static,
             QStringLiteral("新建型号：首先点击\"添加型号\"在文本框内输入命令，选择波特率、校验类型、然后点击\"保存当前型号\"按钮。"),
             at(22, 27, 296, 22)},
            {nullptr, 0, K::Static,
             QStringLiteral("查找型号：首先点击\"查找\"，在对话框内输入需要查找的型号，点击确定，然后在下拉框内选择所需要显示的型号，再点击\"显示此型号\"。"),
             at(22, 49, 296, 24)},
            {nullptr, 0, K::Static,
             QStringLiteral("写码：在列表中选择所需的型号，这时文本框显示相同型号的内容，再点击\"写码\"按钮 ，等待写码完成。"),
             at(26, 73, 297, 19)},
            {nullptr, 0, K::Static,
             QStringLiteral("删除当前型号：在列表中选择所需的型号，这时文本框显示相同型号的内容，再点击\"删除当前型号\"按钮。"),
             at(22, 96, 296, 19)},
            {nullptr, 0, K::Static,
             QStringLiteral("ASCII码转换：如果命令类型是ASCII码，先在文本框输入ASCII码，然后点击\"ASCII->16进制\"。还需要根据厂家提供的代码要求，可能需要加上像起始码、确认码之类的代码(不同的厂家有不同的要求)"),
             at(22, 122, 296, 29)},
        }};
    return t;
}

// Code check terminal layout: the left column pairs each line setting (port, baud, parity, data
// bits, stop bits) with its label. The receive area fills x 111..317, and the column from x 326
// holds the test controls. Many of those share id 0, so only their names tell them apart.
const DialogTemplate& codeCheckDialogTemplate() {
    namespace n = codeCheckDialog;
    // The documented area is 319 wide; the column right of it holds the test
    // sends, the saving, the log and find, which the documented controls know
    // nothing of, wide enough for "发送 POWER OFF" with room to spare. The
    // send line sits under the receive area.
    static const DialogTemplate t{
        103,
        QStringLiteral("投影机码测试"),
        QSize(406, 224),
        QStringLiteral("MS Sans Serif"),
        10,
        {
            {n::portSelector, 1026, K::PortSelector, {}, at(54, 34, 48, 68), VScroll},
            {n::baudSelector, 1027, K::DropList, {}, at(54, 56, 48, 102), VScroll,
             {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
              QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")}},
            {n::paritySelector, 1028, K::DropList, {}, at(54, 79, 48, 59), 0,
             {QStringLiteral("无NONE"), QStringLiteral("奇MASK"), QStringLiteral("偶EVEN")}},
            {n::dataBitsSelector, 1029, K::DropList, {}, at(54, 102, 48, 55), 0,
             {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6")}},
            {n::stopBitsSelector, 1030, K::DropList, {}, at(54, 124, 48, 60), 0,
             {QStringLiteral("1"), QStringLiteral("2")}},
            {n::hexDisplayCheck, 1042, K::AutoCheckBox, QStringLiteral("16进制显示"), at(27, 146, 53, 10)},
            {n::portToggleButton, 1049, K::PushButton, QStringLiteral("打开串口"), at(87, 146, 50, 14)},
            {n::clearButton, 1041, K::PushButton, QStringLiteral("清空接收区"), at(27, 164, 50, 14)},
            {n::searchPortsButton, 1048, K::PushButton, QStringLiteral("搜索串口"), at(85, 165, 50, 14)},
            {n::receiveText, 1016, K::MultiLineEdit, {}, at(111, 18, 207, 126), ReadOnly | VScroll},
            {n::serialLinkPlace, 1044, K::SerialControl, {}, at(185, 151, 22, 23)},
            {nullptr, 0, K::Static, QStringLiteral("串口状态"), at(26, 20, 33, 8)},
            {nullptr, 0, K::Static, QStringLiteral("串口"), at(26, 37, 17, 8)},
            {nullptr, 0, K::Static, QStringLiteral("波特率"), at(27, 60, 25, 8)},
            {nullptr, 0, K::Static, QStringLiteral("校验位"), at(26, 83, 25, 8)},
            {nullptr, 0, K::Static, QStringLiteral("数据位"), at(27, 106, 25, 8)},
            {nullptr, 0, K::Static, QStringLiteral("停止位"), at(27, 128, 25, 8)},
            {n::exitButton, 1, K::PushButton, QStringLiteral("退出"), at(262, 191, 50, 14), Hidden},
            {n::cancelButton, 2, K::PushButton, QStringLiteral("Cancel"), at(262, 173, 50, 14), Hidden},
            {n::unusedCloseButton, 1043, K::PushButton, QStringLiteral("关闭串口"), at(150, 165, 50, 14), Hidden},
            {nullptr, 0, K::Static, QStringLiteral("测试型号："), at(326, 18, 72, 8)},
            {n::testModelLabel, 0, K::Static, {}, at(326, 28, 72, 18)},
            {n::sendVgaButton, 0, K::PushButton, QStringLiteral("发送 VGA"), at(326, 50, 72, 14), Disabled},
            {n::sendVideoButton, 0, K::PushButton, QStringLiteral("发送 VIDEO"), at(326, 68, 72, 14), Disabled},
            {n::sendPowerOnButton, 0, K::PushButton, QStringLiteral("发送 POWER ON"), at(326, 86, 72, 14), Disabled},
            {n::sendPowerOffButton, 0, K::PushButton, QStringLiteral("发送 POWER OFF"), at(326, 104, 72, 14), Disabled},
            {n::saveButton, 0, K::PushButton, QStringLiteral("保存…"), at(326, 130, 72, 14)},
            {n::sendEdit, 0, K::Edit, {}, at(140, 150, 140, 14), AutoHScroll | Disabled},
            {n::sendButton, 0, K::PushButton, QStringLiteral("发送"), at(283, 150, 35, 14), Disabled},
            {n::sendModeSelector, 0, K::DropList, {}, at(140, 167, 50, 40), 0,
             {QStringLiteral("文本"), QStringLiteral("16进制")}},
            {n::lineEndingSelector, 0, K::DropList, {}, at(194, 167, 50, 60)},
            {n::logButton, 0, K::PushButton, QStringLiteral("记录到文件…"), at(326, 148, 72, 14)},
            {n::showTimeCheck, 0, K::AutoCheckBox, QStringLiteral("显示时间"), at(326, 166, 72, 10)},
            {n::reopenCheck, 0, K::AutoCheckBox, QStringLiteral("自动重新打开"), at(326, 178, 72, 10), Checked},
            {n::findEdit, 0, K::Edit, {}, at(326, 192, 72, 12), AutoHScroll},
            {n::findPreviousButton, 0, K::PushButton, QStringLiteral("上一个"), at(326, 207, 35, 14)},
            {n::findNextButton, 0, K::PushButton, QStringLiteral("下一个"), at(363, 207, 35, 14)},
        }};
    // The parity entries here carry a letter tag after the symbol, so they are not the bare 无, 奇,
    // 偶 that writeRefusal accepts. The baud list starts enabled, unlike the main window's. The
    // send edit, the send button and the four test-send buttons start Disabled, and the reopen box
    // starts Checked. The line ending list has no items in the template.
    return t;
}

// The (&A) marks A as the entry's keyboard mnemonic in Qt menu text.
QString aboutMenuText() { return QStringLiteral("关于 Velmaro(&A)..."); }

}  // namespace ui
