/*
 * Carries an analysis from the batch options to its printed output. The option texts become a
 * request of parsed numbers, and the point table is cut into runs so that the analysis need not
 * work across left-out points. The findings are then written as tab-separated lines or as JSON,
 * and the outputs of several jobs can be merged afterwards. The runs are taken from the global
 * PointY as it stands at the call, so they must be computed after the build and before the table
 * changes again.
 */
#include "batch/batch_analysis.h"

#include "batch/batch_report.h"
#include "edge/cp1251.h"
#include "expr/MyMath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const char *KindToken(FindingKind kind) {
    switch (kind) {
    case FindingKind::Value:
        return "value";
    case FindingKind::Root:
        return "root";
    case FindingKind::Solution:
        return "solve";
    case FindingKind::Minimum:
        return "minimum";
    case FindingKind::Maximum:
        return "maximum";
    case FindingKind::Jump:
        return "jump";
    case FindingKind::Touch:
        return "touch";
    }
    // Reached just for a value outside the enumerators; the switch has no default.
    return "";
}

// 21 significant digits with ".", which read back as the same 80-bit value.
QJsonValue JsonNumber(const std::optional<long double> &value) {
    // An absent number stays in the object as null, and a present one becomes a string, since a
    // JSON number would be cut to a double.
    if (!value)
        return QJsonValue::Null;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.21Lg", *value);
    return QString::fromLatin1(text, length);
}

}  // namespace

bool AsksForAnalysis(const BatchOptions &options) {
    return options.roots || options.extrema || !options.solve.isEmpty() || !options.at.isEmpty();
}

AnalysisRequest AnalysisRequestOf(const BatchOptions &options, const std::string &formula) {
    AnalysisRequest request;
    request.formula = formula;
    request.roots = options.roots;
    request.extrema = options.extrema;
    for (const QString &text : options.solve)
        request.levels.push_back(ParseFloatText(ToCp1251(text)));
    for (const QString &text : options.at)
        request.at.push_back(ParseFloatText(ToCp1251(text)));
    return request;
}

std::vector<TableRun> TableRuns(const std::optional<BuildOutcome> &built, bool closed) {
    const std::size_t size = PointY.size();
    // No gaps gives one run even for an empty table, whereas a table with every point left out
    // gives no runs.
    if (!built || built->gaps.empty())
        return {{0, size}};
    std::vector<TableRun> runs;
    std::size_t from = 0;     // where the next run begins, in the table as it stands
    std::size_t removed = 0;  // the left-out points before it, where they were moved out
    // Gap indexes count in the full table. With 10 points and gaps {3,2} and {7,1}, a closed table
    // of 7 gives {0,3}, {3,2}, {5,2}; an open one gives {0,3}, {5,2}, {8,2}.
    for (const PointGap &gap : built->gaps) {
        const std::size_t start = std::size_t(gap.first) - removed;
        // Skips the empty run before a gap at index 0.
        if (start > from)
            runs.push_back({from, start - from});
        if (closed) {
            removed += std::size_t(gap.count);
            from = start;
        } else {
            from = start + std::size_t(gap.count);
        }
    }
    if (size > from)
        runs.push_back({from, size - from});
    return runs;
}

QByteArray ResultsText(const AnalysisResult &result, bool json, std::optional<int> digits) {
    if (json) {
        QJsonArray array;
        for (const Finding &f : result.findings) {
            QJsonObject object;
            object[u"kind"_s] = QString::fromLatin1(KindToken(f.kind));
            object[u"x"_s] = JsonNumber(f.x);
            object[u"y"_s] = JsonNumber(f.y);
            object[u"x_low"_s] = JsonNumber(f.xLow);
            object[u"x_high"_s] = JsonNumber(f.xHigh);
            if (f.level)
                object[u"c"_s] = JsonNumber(f.level);
            if (!f.message.empty())
                object[u"message"_s] = FromCp1251(f.message);
            array.append(object);
        }
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    const auto number = [&](const std::optional<long double> &value) {
        if (!value)
            return std::string();
        return digits ? DigitsText(*value, *digits) : FloatToGeneralText(*value);
    };
    std::string out;
    for (const Finding &f : result.findings) {
        out += KindToken(f.kind);
        // An absent number leaves its field empty but keeps its tab, so the columns stay aligned.
        for (const auto &value : {std::optional<long double>(f.x), f.y, f.xLow, f.xHigh}) {
            out += '\t';
            out += number(value);
        }
        out += '\n';
    }
    return QByteArray::fromStdString(out);
}

// The json flag must match the one the texts were made with, because they are parsed again here.
QByteArray JoinedResults(const QList<std::pair<QString, QByteArray>> &jobs, bool json) {
    if (json) {
        QJsonArray all;
        for (const auto &[name, text] : jobs)
            for (const QJsonValue &value : QJsonDocument::fromJson(text).array()) {
                QJsonObject object = value.toObject();
                object[u"out"_s] = name;
                all.append(object);
            }
        return QJsonDocument(all).toJson(QJsonDocument::Indented);
    }
    QByteArray out;
    for (const auto &[name, text] : jobs)
        for (const QByteArray &line : text.split('\n'))
            if (!line.isEmpty())
                out += name.toUtf8() + '\t' + line + '\n';
    return out;
}
