/*
 * Supplies the single usage text of codewriter-db. main prints it to standard output for -h or
 * --help and exits 0. After a usage error, main appends it to the error message on standard error
 * and exits 2. The text describes each command's arguments and the --wait option. It also covers
 * writing a server address without a password, passing values that begin with "-", the CSV header
 * and the exit codes.
 */
#include "Usage.h"

namespace tools {

QString codewriterDbUsage() {
    // This text only describes the commands; run() and refuseForeignOptions() decide what is
    // accepted. A command or option added there needs its line here as well. -v|--version is
    // listed as a general option, but when restore is the command, run() gives --version to
    // restore instead.
    return QStringLiteral(
        "用法：\n"
        "  codewriter-db create FILE [--jet3|--jet4]      新建空的代码库（默认 Access 2000 格式）\n"
        "  codewriter-db create URL                       在服务器上已有的数据库中建立团队代码库（已有代码库时拒绝）\n"
        "  codewriter-db import LIB CSV                   把 CSV 中的记录追加到代码库（CSV 为 - 时读标准输入）\n"
        "  codewriter-db export LIB [CSV]                 导出代码库为 CSV；不给 CSV 或给 - 时写到标准输出\n"
        "  codewriter-db export FILE [CSV] --table NAME   导出数据库文件中的任意表\n"
        "  codewriter-db list LIB                         按型号顺序列出记录\n"
        "  codewriter-db tables FILE                      列出数据库文件中的用户表\n"
        "  codewriter-db add LIB MODEL BAUD PARITY VGA VIDEO POWER_ON POWER_OFF\n"
        "  codewriter-db update LIB OLD_MODEL MODEL BAUD PARITY VGA VIDEO POWER_ON POWER_OFF\n"
        "  codewriter-db delete LIB MODEL                 （update、delete 按型号找到唯一的一条记录）\n"
        "  codewriter-db unindex FILE NEW                 把带有本程序不能维护的索引的代码库复制为可以修改的新文件 NEW：\n"
        "                                                 保留所有列、记录和 ID，去掉不能维护的索引，列出没有复制的内容\n"
        "                                                 （NEW 已存在时拒绝；FILE 不会被改动）\n"
        "  codewriter-db pull URL FILE [--replace [--discard-changes]]\n"
        "                                                 把团队代码库取出到新的代码库文件，供没有网络时使用\n"
        "                                                 （FILE 已存在时拒绝，加 --replace 才替换；只替换普通文件，\n"
        "                                                 经符号链接替换它指向的文件；文件中有尚未上传的修改时\n"
        "                                                 拒绝，除非加 --discard-changes）\n"
        "  codewriter-db push FILE URL [--all-new]        把取出的文件中新增、修改、删除的记录传回团队代码库；\n"
        "                                                 取出后服务器上已被别人修改或删除的记录、服务器上已有的新型号\n"
        "                                                 算作冲突，列出来而不覆盖，其余照常上传（退出码 1）；\n"
        "                                                 不是取出的文件要加 --all-new，其中的记录都作为新记录上传\n"
        "  codewriter-db history URL MODEL                列出团队代码库中一条记录的各个版本（改名前的版本也列出）：\n"
        "                                                 版本、新增/修改/删除、修改人、时间和七项内容，以制表符分隔\n"
        "  codewriter-db restore URL MODEL --version N    把记录恢复为版本 N 的内容，作为一次新的修改\n"
        "  codewriter-db grant URL ACCOUNT editor|reader  （代码库的所有者）授权服务器账户：editor 可读取和修改记录，\n"
        "                                                 reader 只能读取（列出、取出、写入中控）\n"
        "  --wait SECONDS                                 另一个程序占用代码库时最多等几秒（默认 5）\n"
        "  codewriter-db -h|--help                        显示本说明\n"
        "  codewriter-db -v|--version                     显示版本\n"
        "LIB 为代码库文件或团队代码库地址 postgresql://用户@主机:端口/数据库。地址中不能写密码：\n"
        "密码写在 ~/.pgpass 或环境变量 PGPASSFILE 指向的文件中（权限 0600）。\n"
        "以 - 开头的值写在 -- 后面，例如：codewriter-db delete data.mdb -- -X1\n"
        "CSV 表头：model,baud,parity,vga,video,power_on,power_off（parity 为 无/奇/偶 或 none/odd/even）\n"
        "push 每处理一条记录在标准输出上写一行：已上传、冲突或未上传，新增/修改/删除，型号，说明（以制表符分隔）\n"
        "退出码：0 成功，1 失败或 push 有冲突（原因写在标准错误上），2 命令行有误\n");
}

}  // namespace tools
