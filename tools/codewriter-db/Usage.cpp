#include "Usage.h"

namespace tools {

QString codewriterDbUsage() {
    return QStringLiteral(
        "用法：\n"
        "  codewriter-db create FILE [--jet3|--jet4]      新建空的代码库（默认 Access 2000 格式）\n"
        "  codewriter-db import FILE CSV                  把 CSV 中的记录追加到代码库（CSV 为 - 时读标准输入）\n"
        "  codewriter-db export FILE [CSV] [--table NAME] 导出代码库（或任意表）为 CSV；不给 CSV 或给 - 时写到标准输出\n"
        "  codewriter-db list FILE                        按型号顺序列出记录\n"
        "  codewriter-db tables FILE                      列出数据库中的用户表\n"
        "  codewriter-db add FILE MODEL BAUD PARITY VGA VIDEO POWER_ON POWER_OFF\n"
        "  codewriter-db update FILE OLD_MODEL MODEL BAUD PARITY VGA VIDEO POWER_ON POWER_OFF\n"
        "  codewriter-db delete FILE MODEL                （update、delete 按型号找到唯一的一条记录）\n"
        "  --wait SECONDS                                 另一个程序占用代码库时最多等几秒（默认 5）\n"
        "  codewriter-db -h|--help                        显示本说明\n"
        "  codewriter-db -v|--version                     显示版本\n"
        "以 - 开头的值写在 -- 后面，例如：codewriter-db delete data.mdb -- -X1\n"
        "CSV 表头：model,baud,parity,vga,video,power_on,power_off（parity 为 无/奇/偶 或 none/odd/even）\n"
        "退出码：0 成功，1 失败（原因写在标准错误上），2 命令行有误\n");
}

}  // namespace tools
