#pragma once
// Printing and byte helpers for the writer tests.
#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <ostream>

#include "support/QtPrinting.h"

inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '[' << b.toHex(' ').toUpper().toStdString() << ']'; }

namespace writertest {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// n distinct-looking bytes as uppercase hex text: 00 01 02 ...
inline QString hexRun(int n, int first = 0)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char((first + i) & 0xFF));
    return QString::fromLatin1(b.toHex().toUpper());
}

} // namespace writertest
