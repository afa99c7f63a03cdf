// Which library the window opens and how it names it: the environment over
// the saved choice over data.mdb, the title, the checks of a typed choice,
// the password prompt's text, and that a saved choice never holds a password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "ui/library/LibraryChoice.h"
#include "ui/library/LibrarySettings.h"

using namespace ui;

TEST(LibraryChoice, EnvironmentOverSavedChoiceOverDataMdb) {
    const struct {
        QString environment, saved, expected;
    } cases[] = {
        {"", "", "data.mdb"},
        {"  ", "\t", "data.mdb"},
        {"", "/srv/codes.mdb", "/srv/codes.mdb"},
        {"postgresql://ann@db.lan/codes", "/srv/codes.mdb", "postgresql://ann@db.lan/codes"},
        {" /tmp/a.mdb ", "", "/tmp/a.mdb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosenLibraryLocation(c.environment, c.saved), c.expected)
            << c.environment.toStdString() << " | " << c.saved.toStdString();
}

TEST(LibraryChoice, TitleNamesEveryLibraryButDataMdbAndNeverAPassword) {
    const QString plain = QStringLiteral("写码程序");
    const struct {
        QString location, expected;
    } cases[] = {
        {"data.mdb", plain},
        {QDir::current().absoluteFilePath("data.mdb"), plain},
        {"/media/usb/codes.mdb", plain + QStringLiteral(" — /media/usb/codes.mdb")},
        {"postgresql://ann@db.lan:5433/codes", plain + QStringLiteral(" — postgresql://ann@db.lan:5433/codes")},
        {"postgresql://ann:secret@db.lan:5433/codes", plain + QStringLiteral(" — postgresql://ann@db.lan:5433/codes")},
    };
    for (const auto& c : cases) EXPECT_EQ(libraryWindowTitle(plain, c.location), c.expected) << c.location.toStdString();
}

TEST(LibraryChoice, ChecksATypedChoiceAndRefusesAPasswordInTheUrl) {
    QTemporaryDir dir;
    const QString file = dir.filePath("codes.mdb");
    QFile(file).open(QIODevice::WriteOnly);
    const struct {
        LibraryKind kind;
        QString typed;
        QString location;  // empty: refused
        QString refusalHas;
    } cases[] = {
        {LibraryKind::WorkingFolderFile, "", "data.mdb", ""},
        {LibraryKind::OtherFile, file, file, ""},
        {LibraryKind::OtherFile, "  ", "", QStringLiteral("请选择")},
        {LibraryKind::OtherFile, dir.filePath("gone.mdb"), "", QStringLiteral("不存在")},
        {LibraryKind::OtherFile, dir.path(), "", QStringLiteral("不是文件")},
        {LibraryKind::Server, " postgresql://ann@db.lan:5433/codes ", "postgresql://ann@db.lan:5433/codes", ""},
        {LibraryKind::Server, "postgres://db.lan/codes?sslmode=require", "postgres://db.lan/codes?sslmode=require", ""},
        {LibraryKind::Server, "postgres://ann:secret@db.lan/codes", "", QStringLiteral("不能写密码")},
        {LibraryKind::Server, "db.lan/codes", "", QStringLiteral("postgresql://")},
        {LibraryKind::Server, "mysql://ann@db.lan/codes", "", QStringLiteral("postgresql://")},
        {LibraryKind::Server, "postgresql://ann@db.lan", "", QStringLiteral("数据库名")},
        {LibraryKind::Server, "postgresql:///codes", "", QStringLiteral("主机")},
        {LibraryKind::Server, "postgresql://ann:secret@/codes", "", QStringLiteral("主机")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const bool server = c.kind == LibraryKind::Server;
        const CheckedChoice checked = checkLibraryChoice(c.kind, server ? QString() : c.typed, server ? c.typed : QString());
        EXPECT_EQ(checked.location, c.location);
        if (c.location.isEmpty()) {
            EXPECT_TRUE(checked.refusal.contains(c.refusalHas)) << checked.refusal.toStdString();
            EXPECT_FALSE(checked.refusal.contains("secret")) << "a refusal shows no password";
        } else {
            EXPECT_TRUE(checked.accepted()) << checked.refusal.toStdString();
        }
    }
}

TEST(LibraryChoice, PasswordPromptNamesServerUserAndAWrongPassword) {
    const QString first = passwordPromptText(QStringLiteral("postgresql://ann@db.lan:5433/codes"), false);
    for (const char* part : {"db.lan:5433", "ann", "codes", "密码"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(first.contains(QStringLiteral("错误")));
    EXPECT_TRUE(passwordPromptText(QStringLiteral("postgresql://ann@db.lan/codes"), true)
                    .startsWith(QStringLiteral("密码错误")));
}

TEST(LibrarySettings, KeepsTheChoiceWithoutPasswordAndForgetsItForDataMdb) {
    guitest::ensureApplication();
    saveLibraryLocation(QStringLiteral("postgresql://ann:secret@db.lan:5433/codes"));
    EXPECT_EQ(savedLibraryLocation(), QStringLiteral("postgresql://ann@db.lan:5433/codes"));
    QFile stored(QSettings(QStringLiteral("CodeWriter"), QStringLiteral("CodeWriter")).fileName());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << stored.fileName().toStdString();
    EXPECT_FALSE(stored.readAll().contains("secret"));

    qputenv(kLibraryVariable, "/env/codes.mdb");
    EXPECT_EQ(startLibraryLocation(), QStringLiteral("/env/codes.mdb"));
    qunsetenv(kLibraryVariable);
    EXPECT_EQ(startLibraryLocation(), QStringLiteral("postgresql://ann@db.lan:5433/codes"));

    saveLibraryLocation(QStringLiteral("data.mdb"));
    EXPECT_TRUE(savedLibraryLocation().isEmpty());
    EXPECT_EQ(startLibraryLocation(), QDir::current().absoluteFilePath("data.mdb"));
}
