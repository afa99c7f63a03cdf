#pragma once
// How gtest prints Qt strings in failure messages; one definition for every
// test program that includes more than one support header.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
