#pragma once
// Every text the library's buttons and menu entries show, in one place.
#include <QString>

namespace ui {

// Save and delete.
inline const QString kMsgSaveReadOnly =
    QStringLiteral("在光盘中不能进行保存数据操作，请把程序复制到本地硬盘后再进行操作！");
inline const QString kMsgDeleteReadOnly =
    QStringLiteral("在光盘中不能进行删除数据操作，请把程序复制到本地硬盘后再进行操作！");
inline const QString kMsgSaved = QStringLiteral("保存当前型号记录成功！");
inline const QString kMsgDeleted = QStringLiteral("删除当前型号记录成功！");
inline const QString kMsgChooseRecordToDelete = QStringLiteral("请选择一条记录，再点击删除按钮！");
inline const QString kMsgChooseModelToModify = QStringLiteral("请选择一个投影机型号，再点击修改型号！");
inline const QString kMsgTableEmpty = QStringLiteral("表内数据为空");
// Save while the fields only show a record: neither Add nor Modify decided.
inline const QString kMsgNothingToSave = QStringLiteral("请先点击“添加型号”或“修改型号”，再保存！");

// Find and show.
inline const QString kMsgEmptyKeyword = QStringLiteral("查询关键字为空，请重新查询！");
inline const QString kMsgNoSuchModel = QStringLiteral("数据库中没有该型号的投影机！");
inline const QString kMsgChooseFoundModel = QStringLiteral("请选选择一个型号，再点击显示该型号！");

// ASCII to hex.
inline const QString kMsgAlreadyConverted = QStringLiteral("ASCII已经转化为16进制！");
// %1 is the command's name.
inline const QString kMsgNotInCodePage936 = QStringLiteral("%1中有无法转换的字符（不在中文编码 GBK 中），请检查！");

// Undo, import, export, refresh.
inline const QString kMsgNothingToUndo = QStringLiteral("没有可以撤销的删除！");
inline const QString kMsgUndone = QStringLiteral("已恢复删除的型号“%1”！");
inline const QString kMsgImported = QStringLiteral("已导入 %1 条记录！");
inline const QString kMsgImportCancelled = QStringLiteral("导入已取消，代码库没有改变。");
inline const QString kMsgExported = QStringLiteral("已导出 %1 条记录到 %2！");
inline const QString kMsgExportOntoLibrary = QStringLiteral("不能导出到代码库文件本身，请另选一个文件名！");
inline const QString kMsgFileUnreadable = QStringLiteral("无法读取 %1：%2");
inline const QString kMsgFileUnwritable = QStringLiteral("无法写入 %1：%2");
inline const QString kMsgFileTooLarge = QStringLiteral("%1 太大（超过 64 MB），不像是代码表，没有导入任何记录！");

}  // namespace ui
