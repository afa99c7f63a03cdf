// codewriter-cli: the serial actions of the main window from a terminal —
// list the ports, check the cable, write a record's codes into the central
// controller — with the same timeline and the same Chinese messages.
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

#include "codedb/CodeLibrary.h"
#include "serial/SerialLink.h"
#include "serial/PortDiscovery.h"
#include "writer/CableCheck.h"
#include "writer/ControllerFrames.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"

namespace {

// Multiplies every session interval; for tests that cannot wait 16 seconds.
constexpr char kTimeScaleVariable[] = "CODEWRITER_TIME_SCALE";

enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kNoRecord = 3 };

const char kUsageText[] =
    "usage: codewriter-cli ports\n"
    "       codewriter-cli cable-check --port PORT\n"
    "       codewriter-cli write --port PORT --controller L200-2010|L200-09|L600 [--one-key] --model NAME\n"
    "PORT is a name as listed by `ports` or a device path; the record is read\n"
    "from data.mdb in the working directory.\n";

void out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
void err(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

double timeScale() {
    bool ok = false;
    const double factor = qEnvironmentVariable(kTimeScaleVariable).toDouble(&ok);
    // Shortened or stretched up to tenfold; anything else (inf, 1e12) would
    // overflow the intervals.
    return ok && factor > 0 && factor <= 10 ? factor : 1.0;
}

// "--name value" options after the command; flags have no value.
struct Options {
    QString port, controller, model;
    bool oneKey = false;
};

bool parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        if (a == "--port") {
            if (!value(o.port))
                return false;
        } else if (a == "--controller") {
            if (!value(o.controller))
                return false;
        } else if (a == "--model") {
            if (!value(o.model))
                return false;
        } else if (a == "--one-key") {
            o.oneKey = true;
        } else {
            return false;
        }
    }
    return true;
}

int listPorts() {
    const serial::SerialPortList ports = serial::enumerateSerialPorts(true);
    if (ports.isEmpty()) {
        err(QStringLiteral("在该电脑没找到串口！"));
        return kFailed;
    }
    for (const QString& item : serial::portItems(ports))
        out(item);
    return kOk;
}

int cableCheck(QCoreApplication& app, const Options& o) {
    serial::SerialLink link;
    writer::ReceiveLog received(link);
    writer::CableCheckTiming timing;
    timing.answerWaitMs = std::max(1, static_cast<int>(timing.answerWaitMs * timeScale()));
    writer::CableCheck check(link, received, timing);
    int code = kFailed;
    QObject::connect(&check, &writer::CableCheck::message, [](const QString& text) { out(text); });
    QObject::connect(&check, &writer::CableCheck::finished, [&](writer::CableOutcome outcome, const QString&) {
        code = outcome == writer::CableOutcome::Healthy ? kOk : kFailed;
        app.quit();
    });
    if (!check.start(o.port))
        return code;
    app.exec();
    return code;
}

std::optional<writer::Framing> framingOf(const QString& controller) {
    if (controller == "L200-2010" || controller == QStringLiteral("L200(2010版)"))
        return writer::Framing::Binary;
    if (controller == "L200-09" || controller == QStringLiteral("L200(09版)") || controller == "L600")
        return writer::Framing::Text;
    return std::nullopt;
}

int write(QCoreApplication& app, const Options& o) {
    const auto framing = framingOf(o.controller);
    if (!framing || o.port.isEmpty() || o.model.isEmpty()) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    codedb::ProjectorRecord record;
    try {
        const codedb::CodeLibrary library;
        const auto found = library.findByModel(o.model);
        if (found.empty()) {
            err(QStringLiteral("数据库中没有投影机型号“%1”！").arg(o.model));
            return kNoRecord;
        }
        record = found.front();
    } catch (const codedb::CodeLibraryError& e) {
        err(e.message());
        return kNoRecord;
    }

    serial::SerialLink link;
    writer::ReceiveLog received(link);
    writer::WriteSession session(link, received, writer::WriteTiming{}.scaled(timeScale()));
    int code = kFailed;
    QObject::connect(&session, &writer::WriteSession::message, [](const QString& text) { out(text); });
    QObject::connect(&session, &writer::WriteSession::finished, [&](writer::WriteOutcome outcome, const QString&) {
        code = writer::writeSucceeded(outcome) ? kOk : kFailed;
        app.quit();
    });
    writer::WriteRequest request;
    request.port = o.port;
    request.model = record.model;
    request.codes = writer::writeCodesFromRecord(record);
    request.framing = *framing;
    request.oneKey = o.oneKey;
    if (!session.start(request))
        return code;
    app.exec();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    const QString command = args.takeFirst();
    Options o;
    if (!parse(args, o)) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    if (command == "ports" && args.isEmpty())
        return listPorts();
    if (command == "cable-check" && !o.port.isEmpty())
        return cableCheck(app, o);
    if (command == "write")
        return write(app, o);
    std::fputs(kUsageText, stderr);
    return kUsage;
}
