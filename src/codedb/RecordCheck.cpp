/*
 * Turns typed texts into a ProjectorRecord and checks it against the rules for scripted input.
 * recordFromTexts normalises the fields by trimming them and mapping English parity words to 无, 奇
 * or 偶. checkRecord then reports the first failing field by its index: the model first, then baud,
 * then parity, then the four commands in field order. checkTypedRecord serves the window instead:
 * it runs validateRecord before the model's own character checks and words the result as one
 * sentence.
 */
#include "RecordCheck.h"

#include "ModelName.h"
#include "RecordValidation.h"

namespace codedb {
namespace {

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

QString shown(QChar c) {
    switch (c.unicode()) {
    case '\t': return QStringLiteral("制表符");
    case '\n':
    case '\r': return QStringLiteral("换行符");
    case 0: return QStringLiteral("NUL 字符");
    default: return QStringLiteral("控制字符 U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
}

// The model as it will be stored: white space at its ends goes first.
std::optional<QString> modelProblem(const QString& typed) {
    const QString model = storedModel(typed);
    if (model.isEmpty()) return QStringLiteral("投影机型号不能为空");
    // Bytes of the command line that were not UTF-8 are kept as lone surrogates.
    if (!model.isValidUtf16()) return QStringLiteral("投影机型号中有不是 UTF-8 编码的字节");
    for (QChar c : model)
        if (isControl(c)) return QStringLiteral("投影机型号中不能有%1").arg(shown(c));
    return invisibleCharacterProblem(model);
}

std::optional<QString> commandProblem(const QString& command) {
    if (command.isEmpty()) return QStringLiteral("不能为空，应为偶数个 16 进制数字");
    for (QChar c : command) {
        if (c.isSpace())
            return QStringLiteral("“%1”中有空白：16 进制数字要连着写，例如 AABB").arg(command);
        if (!isHexDigit(c))
            return QStringLiteral("“%1”中的“%2”不是 16 进制数字（0-9、A-F）；ASCII 文本要先换算成 16 进制")
                .arg(command, isControl(c) ? shown(c) : QString(c));
    }
    // The length is checked only after every character is a hex digit, so "AB C" is reported for
    // its blank, not its count, while "ABC" is refused for its 3 digits.
    if (command.size() % 2 != 0)
        return QStringLiteral("“%1”有 %2 个 16 进制数字，应为偶数个（每个字节两个）").arg(command).arg(command.size());
    return std::nullopt;
}

QString normalisedParity(const QString& typed) {
    const QString p = typed.trimmed();
    // Texts already among parities() pass through. Other words map without regard to case, e.g.
    // "ODD" or "o" to 奇, and anything unmatched comes back trimmed so checkRecord can name it.
    if (parities().contains(p)) return p;
    const auto is = [&](const char* word) { return p.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    if (is("none") || is("n")) return QStringLiteral("无");
    if (is("odd") || is("o")) return QStringLiteral("奇");
    if (is("even") || is("e")) return QStringLiteral("偶");
    return p;
}

}  // namespace

ProjectorRecord recordFromTexts(const QStringList& t) {
    ProjectorRecord r;
    // The model is copied untouched: modelProblem judges only its trimmed form, so a record that
    // passes may still carry white space at its ends until storedModel is applied.
    r.model = t[0];
    r.baud = t[1].trimmed();
    r.parity = normalisedParity(t[2]);
    r.vga = t[3].trimmed();
    r.video = t[4].trimmed();
    r.powerOn = t[5].trimmed();
    r.powerOff = t[6].trimmed();
    return r;
}

std::optional<FieldProblem> checkRecord(const ProjectorRecord& r, ModelCheck modelCheck) {
    if (modelCheck == ModelCheck::New)
        if (auto p = modelProblem(r.model)) return FieldProblem{0, *p};
    if (!baudRates().contains(r.baud))
        return FieldProblem{1, QStringLiteral("波特率“%1”不是可选的值（%2）")
                                   .arg(r.baud, baudRates().join(QStringLiteral("、")))};
    if (!parities().contains(r.parity))
        return FieldProblem{2, QStringLiteral("校验“%1”不是可选的值（无、奇、偶，或 none、odd、even）").arg(r.parity)};
    const QStringList fields = r.fields();
    // Indices 3 to 6 are the four commands, the same numbers kFirstCommandField and
    // FieldProblem::field use.
    for (int i = 3; i < 7; ++i)
        if (auto p = commandProblem(fields[i])) return FieldProblem{i, *p};
    return std::nullopt;
}

std::optional<QString> checkTypedRecord(const ProjectorRecord& typed) {
    ProjectorRecord r = typed;
    r.model = storedModel(typed.model);
    if (auto broken = validateRecord(r)) return broken;
    if (auto p = modelProblem(r.model)) return QStringLiteral("%1，请重新输入！").arg(*p);
    return std::nullopt;
}

}  // namespace codedb
