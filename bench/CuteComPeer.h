#pragma once
// The CuteCom peer of bench_terminal: CuteCom on a pseudo-terminal fed
// without pause, its log writing what it receives to a file. It is started
// from a session in a settings file under a temporary HOME ("-s NAME"), with the two
// preloaded libraries of bench/CMakeLists.txt.
#include <QString>

namespace bench {

struct CuteComRun {
    QString skipped;  // why it did not run; empty when it did
    qint64 sent = 0;
    qint64 logged = 0;
    double seconds = 0;  // from the first byte fed to the last one logged
    double rate = 0;     // logged bytes a second
};

// Feeds CuteCom for `feedMs`, then waits for its log to take what it was sent.
CuteComRun runCuteCom(int feedMs);

}  // namespace bench
