// Settings strings, the terminal's settings table and the port-name rule.
#include <gtest/gtest.h>

#include <ostream>

#include "serial/PortDiscovery.h"
#include "serial/PortNames.h"
#include "serial/SerialSettings.h"

using namespace serial;

// Lets gtest print a QString in failure messages as its text in quotes, so a mismatch shows
// readable strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Parity letters are accepted in either case (n, M, e, O, s), with data bits 5 through 8 and stop
// bits 1, 1.5 and 2; 2147483647, the largest int, is still a valid baud rate.
TEST(SettingsString, ParsesEveryParityDataBitsAndStopBits) {
    struct Case {
        const char* text;
        SerialSettings expected;
    };
    const Case cases[] = {
        {"9600,n,8,1", {9600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop}},
        {"2400,M,7,2", {2400, QSerialPort::MarkParity, QSerialPort::Data7, QSerialPort::TwoStop}},
        {"115200,e,6,1", {115200, QSerialPort::EvenParity, QSerialPort::Data6, QSerialPort::OneStop}},
        {"4800,O,5,1.5", {4800, QSerialPort::OddParity, QSerialPort::Data5, QSerialPort::OneAndHalfStop}},
        {"300,s,8,2", {300, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::TwoStop}},
        {"2147483647,N,8,1", {2147483647, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseSettingsString(QString::fromLatin1(c.text));
        // ASSERT ends the loop at the first unparsed case, since the dereference below needs a
        // value.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

// The parser is strict: exactly four comma-separated fields, no spaces anywhere, no sign on the
// baud, a single parity letter, data bits 5 to 8, and stop bits spelled 1, 1.5 or 2 (not 1.0). The
// baud must run from 1 up to the int maximum, so 2147483648 is refused.
TEST(SettingsString, RefusesMalformedStrings) {
    const char* bad[] = {
        "",            "9600",          "9600,n,8",      "9600,n,8,1,1", "9600,x,8,1", "9600,,8,1",
        "9600,n,9,1",  "9600,n,4,1",    "9600,n,8,3",    "9600,n,8,1.0", "9600,n,8,0", "0,n,8,1",
        "-9600,n,8,1", "+9600,n,8,1",   " 9600,n,8,1",   "9600,n,8,1 ",  "9600, n,8,1", "abc,n,8,1",
        "2147483648,n,8,1", "99999999999,n,8,1", "9600;n;8;1", "9600,no,8,1", "9600,n,8 ,1",
    };
    for (const char* text : bad)
        EXPECT_FALSE(parseSettingsString(QString::fromLatin1(text)).has_value()) << text;
}

// Per the cases, baud index 0..6 maps to 2400..115200, parity 0/1/2 to N/M/E, data index 0/1/2 to
// 8/7/6 and stop index 0/1 to 1/2. Any index outside its range, negative or too large, falls back
// on its own to 9600, N, 8 or 1, so {6,-1,99,2} gives 115200,N,8,1.
TEST(SettingsString, TerminalTableGivesMarkForParityOneAndFallsBackPieceByPiece) {
    struct Case {
        int baud, parity, dataBits, stopBits;
        const char* expected;
    };
    const Case cases[] = {
        {2, 0, 0, 0, "9600,N,8,1"},     {6, 2, 1, 1, "115200,E,7,2"}, {-1, -1, -1, -1, "9600,N,8,1"},
        {0, 1, 2, 0, "2400,M,6,1"},     {1, 1, 1, 1, "4800,M,7,2"},   {3, 3, 3, 3, "19200,N,8,1"},
        {4, 4, 4, 4, "38400,N,8,1"},    {5, 5, 5, 5, "57600,N,8,1"},  {7, 7, 7, 7, "9600,N,8,1"},
        {6, -1, 99, 2, "115200,N,8,1"},
    };
    for (const Case& c : cases) {
        const QString built = buildSettingsString(c.baud, c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(built, QString::fromLatin1(c.expected)) << c.baud << c.parity << c.dataBits << c.stopBits;
        // Whatever the table gives, the serial link takes.
        EXPECT_TRUE(parseSettingsString(built).has_value()) << c.expected;
    }
}

// The name is the trimmed text before the first parenthesis; an item with nothing before it, such
// as (COM1), yields an empty name.
TEST(PortNames, TheNameBeforeTheParenthesisIsThePortOpened) {
    struct Case {
        const char* item;
        const char* name;
    };
    const Case cases[] = {
        {"COM12(USB Serial Port)", "COM12"},  // not 1 or 2: no digits dropped
        {"COM3(Communications Port)", "COM3"},
        {"COM12", "COM12"},                   // the terminal's bare names
        {"ttyUSB0(USB-Serial Controller)", "ttyUSB0"},
        {" ttyS1 (Communications Port) ", "ttyS1"},
        {"/dev/pts/7(/dev/pts/7)", "/dev/pts/7"},
        {"(COM1)", ""},                       // no name: no port
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portNameFromItem(QString::fromUtf8(c.item)), QString::fromUtf8(c.name)) << c.item;
}

// An item is name(description), so parentheses inside the description, as in USB Serial (CH340),
// do not disturb the name; an empty description gives ttyS12().
TEST(PortNames, ItemsCarryTheirNameEvenWhenTheDescriptionHasParentheses) {
    const SerialPortEntry entries[] = {
        {"/dev/ttyUSB0", "ttyUSB0", "USB Serial (CH340) (ttyUSB0)", "USB Serial (CH340)"},
        {"/dev/pts/3", "/dev/pts/3", "/dev/pts/3", "/dev/pts/3"},
        {"/dev/ttyS12", "ttyS12", "", ""},
    };
    for (const SerialPortEntry& e : entries) {
        const QString item = portItemText(e);
        EXPECT_EQ(item, e.portName + "(" + e.description + ")");
        EXPECT_EQ(portNameFromItem(item), e.portName) << item.toStdString();
    }
}

// Names with surrounding spaces, parentheses or control characters are refused; a name not
// starting with / or ./ is placed under /dev/, so pts/3 becomes /dev/pts/3.
TEST(PortNames, ValidNamesAndWhereTheyLive) {
    EXPECT_TRUE(isValidPortName("ttyUSB0"));
    EXPECT_TRUE(isValidPortName("/dev/pts/3"));
    for (const char* bad : {"", " ttyS0", "ttyS0 ", "COM1(x)", "a)b", "tty\nS0"})
        EXPECT_FALSE(isValidPortName(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(devicePathForName("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(devicePathForName("pts/3"), "/dev/pts/3");
    EXPECT_EQ(devicePathForName("/tmp/port"), "/tmp/port");
    EXPECT_EQ(devicePathForName("./port"), "./port");
}
