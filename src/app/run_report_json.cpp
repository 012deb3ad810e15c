/*
 * Turns a run's report into one JSON object, returned as bytes. The phase times are gathered first
 * in an object of their own, which is then nested beside the texts, the result and the counts. The
 * keys are the same for every report, since a value that is not known is written as null.
 */
#include "app/run_report_json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace isp {

namespace {

// The run's texts are Latin-1 bytes (version texts come from the device);
// empty means not known.
QJsonValue TextOrNull(const std::string& text) {
    // An explicit null keeps the key in the object; inserting an undefined value would remove it.
    if (text.empty()) return QJsonValue(QJsonValue::Null);
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

}  // namespace

QByteArray RunReportJson(const RunReport& report) {
    QJsonObject phases;
    for (std::size_t i = 0; i < kRunPhases; ++i) {
        const RunPhase phase = static_cast<RunPhase>(i);
        // Inserting under an existing key replaces its value, so each phase needs a name of its
        // own.
        phases.insert(QLatin1String(PhaseName(phase)), static_cast<qint64>(report.PhaseMs(phase)));
    }
    QJsonObject line;
    line.insert(QLatin1String("start"), TextOrNull(report.start));
    line.insert(QLatin1String("port"), TextOrNull(report.port));
    // Code 0 counts as not known and becomes null; code 12 is written as the number 12.
    line.insert(QLatin1String("device_code"), report.deviceCode != 0
                                                  ? QJsonValue(report.deviceCode)
                                                  : QJsonValue(QJsonValue::Null));
    line.insert(QLatin1String("device_name"), TextOrNull(report.deviceName));
    line.insert(QLatin1String("file_version"), TextOrNull(report.fileVersion));
    line.insert(QLatin1String("device_version"), TextOrNull(report.deviceVersion));
    line.insert(QLatin1String("module_version"), TextOrNull(report.moduleVersion));
    line.insert(QLatin1String("result"), report.result);
    line.insert(QLatin1String("result_meaning"), QLatin1String(ResultMeaning(report.result)));
    line.insert(QLatin1String("reason"), TextOrNull(report.reason));
    line.insert(QLatin1String("blocks_written"), static_cast<qint64>(report.blocksWritten));
    line.insert(QLatin1String("phases_ms"), phases);
    line.insert(QLatin1String("prescribed_waits_ms"), static_cast<qint64>(report.prescribedWaitMs));
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

}  // namespace isp
