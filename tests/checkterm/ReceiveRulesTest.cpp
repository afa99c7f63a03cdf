// How bytes read in the receive area, time stamps before bursts, and saving
// whole or not at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "checkterm/RawReceiveLog.h"
#include "checkterm/ReceiveFormat.h"
#include "checkterm/ReceiveSaving.h"
#include "support/QtPrinting.h"

using namespace checkterm;

namespace {

QString pieces(const QByteArray& bytes, DisplayMode mode, LineState line = {}) {
    QString out;
    appendPieces(out, bytes, mode, line);
    return out;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(ReceiveFormat, EachByteIsOnePieceFollowedByASpace) {
    const struct {
        QByteArray bytes;
        DisplayMode mode;
        QString shown;
    } cases[] = {
        {"OK", DisplayMode::Hex, "4F 4B "},
        {QByteArray::fromHex("00abff"), DisplayMode::Hex, "00 AB FF "},
        {"OK", DisplayMode::Characters, "O K "},
        {"ok", DisplayMode::Characters, "o k "},  // the byte's own letter case
        // Control bytes keep their place without breaking the line; high bytes show as not-a-character.
        {QByteArray("A\r\0\x7f\xe4", 5), DisplayMode::Characters, QStringLiteral("A <CR> <NUL> <DEL> \uFFFD ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(pieces(c.bytes, c.mode), c.shown);
    }
}

TEST(ReceiveFormat, LinesHoldAFixedNumberOfBytesAndCharacterLinesEndAfterLf) {
    const QString hexLines = pieces(QByteArray(kHexBytesPerLine * 2 + 1, 'A'), DisplayMode::Hex);
    const QStringList lines = hexLines.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString("41 ").repeated(kHexBytesPerLine));
    EXPECT_EQ(lines[2], "41 ");

    EXPECT_EQ(pieces("OK\r\nX", DisplayMode::Characters), QStringLiteral("O K <CR> <LF> \nX "));

    // Carried over between calls: the line continues where it stopped.
    LineState line;
    QString out;
    appendPieces(out, QByteArray(kHexBytesPerLine - 1, 'A'), DisplayMode::Hex, line);
    appendPieces(out, "BC", DisplayMode::Hex, line);
    EXPECT_TRUE(out.endsWith("41 42 \n43 "));
}

TEST(ReceiveSaving, TimeStampsStartEachBurstOnALineOfItsOwn) {
    const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    const QDateTime t2 = t1.addMSecs(1500);
    const QString text = "4F 4B \n  ← POWER ON · X\n50 ";
    const QString stamped = stampBursts(text, {{0, t1}, {text.indexOf("\n50") , t2}});
    EXPECT_EQ(stamped, "[2026-01-02 03:04:05.006] 4F 4B \n  ← POWER ON · X\n[2026-01-02 03:04:06.506] 50 ");
    // A burst that starts mid-line gets a line of its own.
    EXPECT_EQ(stampBursts("41 42 ", {{3, t1}}), "41 \n[2026-01-02 03:04:05.006] 42 ");
    EXPECT_EQ(stampBursts("41 ", {}), "41 ");
}

TEST(ReceiveSaving, RawBytesComeBackExactlyAndAClearingStartsAfresh) {
    QTemporaryDir dir;
    RawReceiveLog log;
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    log.append("dropped");
    log.clear();
    log.append(all.left(100));
    log.append(all.mid(100));
    EXPECT_EQ(log.size(), 256);
    const QString path = dir.filePath("raw.bin");
    EXPECT_EQ(saveRawBytes(path, log), std::nullopt);
    EXPECT_EQ(contents(path), all);
    // Saving again after more arrived: the new bytes follow the old ones.
    log.append("Z");
    EXPECT_EQ(saveRawBytes(path, log), std::nullopt);
    EXPECT_EQ(contents(path), all + "Z");

    RawReceiveLog empty;
    EXPECT_EQ(saveRawBytes(dir.filePath("empty.bin"), empty), std::nullopt);
    EXPECT_EQ(contents(dir.filePath("empty.bin")), QByteArray());
}

TEST(ReceiveSaving, AFailedSaveSaysWhereAndWhy) {
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath("no/such/folder/out.txt");
    const auto failure = saveShownText(missingFolder, "4F ");
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("无法保存到 "))) << failure->toStdString();
    EXPECT_TRUE(failure->contains(QDir::toNativeSeparators(missingFolder)));
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A folder where the file should go: refused, the folder stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_TRUE(saveShownText(dir.filePath("taken"), "x").has_value());
    EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
}
