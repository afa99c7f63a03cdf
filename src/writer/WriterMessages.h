#pragma once
// Every text the write session and the cable check show, in one place.
#include <QString>

namespace writer {

// Write session.
inline const QString kMsgChooseModel = QStringLiteral("请选择一个投影机型号，再点击发送！");
inline const QString kMsgPortBusy = QStringLiteral("此串行口已打开或被占用！");
inline const QString kMsgSendingComplete = QStringLiteral("发送完成 !");
// Added to it when the controller echoed nothing of the four frames.
inline const QString kMsgNoEcho = QStringLiteral("控制器没有回送任何数据，请检查串口线是否连接正确、中控型号是否选对。");
// Closing the window while a session or cable check runs.
inline const QString kMsgBusyClosing = QStringLiteral("正在写码或测试串口线，请等它结束后再关闭窗口！");

// Outcomes of the query reply check.
inline const QString kMsgVerified = QStringLiteral("通过自动验证，投影机码已成功写入！");
inline const QString kMsgReplyMismatch = QStringLiteral("由于网络原因，发送错误，请等待几分钟之后，重新写码！");
inline const QString kMsgNoReply =
    QStringLiteral("由于网络原因，发送错误，请先检查串口线是否连接正确再等待几分钟之后，重新写码！");

// Cable check.
inline const QString kMsgCableOk = QStringLiteral("串口线连接正常！");
inline const QString kMsgCableCheckFailed = QStringLiteral("请检查串口线连接是否正确!");

// Refusals before anything is sent; %1 is the field's name or value.
inline const QString kMsgBadBaud =
    QStringLiteral("波特率“%1”不是可选的值（2400、4800、9600、19200、38400、57600、115200），请重新选择！");
inline const QString kMsgBadParity = QStringLiteral("校验“%1”不是可选的值（无、奇、偶），请重新选择！");
inline const QString kMsgCommandNotHex =
    QStringLiteral("%1中有空格或非16进制字符，只能是0-9、A-F，请检查%1，或点击ASCII码转16进制按钮！");
inline const QString kMsgCommandOddLength = QStringLiteral("%1的位数不是偶数，请检查%1位数！");
// %1 name, %2 its bytes, %3 the most this controller type takes.
inline const QString kMsgCommandTooLong =
    QStringLiteral("%1有%2个字节，超过该中控每条命令最多%3个字节，无法写入，请检查%1！");

}  // namespace writer

namespace writer {

// Reading a controller back.
inline const QString kMsgReadNoReply =
    QStringLiteral("控制器没有回复，无法读取。请检查串口线是否连接正确、中控型号是否选对。");
inline const QString kMsgDumpTooShort =
    QStringLiteral("控制器的回复不完整：只收到%1个字节，应为350个字节。读到的内容不可信，请重新读取。");
inline const QString kMsgDumpNotHex = QStringLiteral("控制器的回复已损坏，无法读取。");
inline const QString kMsgDumpSlotNumber =
    QStringLiteral("控制器的回复已损坏：第%1条命令的位置上编号是%2，应为%1。读到的内容不可信，请重新读取。");
inline const QString kMsgDumpSlotLength =
    QStringLiteral("控制器的回复已损坏：第%1条命令的长度%2超出了它的位置。读到的内容不可信，请重新读取。");
inline const QString kMsgNoMatchingModel = QStringLiteral("库中没有与之相同的型号");

}  // namespace writer
