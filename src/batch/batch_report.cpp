/*
 * Turns a finished build into text. PrintTable streams the shared PointX and PointY to standard
 * output in chunks, while the other functions only return strings for the caller to show. GapsText
 * asks BuildPointX for its x values again, so the build's fields must still be in effect when it
 * runs.
 */
#include "batch/batch_report.h"

#include "batch/batch_view.h"
#include "edge/cp1251.h"
#include "edge/name_hints.h"
#include "expr/MyMath.h"
#include "files/graph_number.h"
#include "plot/graph_build.h"

#include <QRegularExpression>

#include <cerrno>

using namespace Qt::StringLiterals;

int PrintTable(std::optional<int> digits) {
    std::string out;
    for (std::size_t k = 0; k < PointX.size(); ++k) {
        if (digits) {
            out += DigitsText(PointX[k], *digits);
            out += ' ';
            out += DigitsText(PointY[k], *digits);
        } else {
            AppendGraphNumber(out, PointX[k]);
            out += ' ';
            AppendGraphNumber(out, PointY[k]);
        }
        out += '\n';
        // A chunk goes out at 65536 bytes or at the last point, so no remainder is left behind; an
        // empty table goes straight to the flush.
        if (out.size() >= 1 << 16 || k + 1 == PointX.size()) {
            if (Interrupted())
                return OutputStopped;
            if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
                return errno;
            out.clear();
        }
    }
    // stdio may still hold bytes it accepted, so a full disk may show only here.
    return std::fflush(stdout) == 0 ? 0 : errno;
}

std::string DigitsText(long double value, int digits) {
    // The C library converts exactly and rounds correctly: 21 significant digits tell every pair of
    // 64-bit significands apart, subnormals included.
    char text[64];
    // %Lg drops trailing zeros and turns to an exponent for large values: 1234567 with 3 digits
    // gives 1.23e+06. The returned length is that of the untruncated text, so `digits` must keep
    // it below 64.
    const int length = std::snprintf(text, sizeof text, "%.*Lg", digits, value);
    std::string result(text, std::size_t(std::max(0, length)));
    for (char &c : result)
        if (c == '.')
            c = DecimalSeparator();
    return result;
}

QString FailedAtText(const QString &message, long double x) {
    const QString at = FromCp1251(FloatToGeneralText(x));
    // One Cyrillic letter anywhere in the message selects the Russian sentence.
    if (message.contains(QRegularExpression(u"\\p{Cyrillic}"_s)))
        return u"Формула не вычисляется при x = %1."_s.arg(at);
    return u"The formula fails at x = %1."_s.arg(at);
}

QString GapsText(const BuildOutcome &outcome) {
    const std::int64_t left = outcome.leftOut;
    // x of a run's first point comes from its index, as the build computed it.
    QStringList starts;
    for (std::size_t k = 0; k < outcome.gaps.size() && k < 10; ++k)
        starts << FromCp1251(FloatToGeneralText(BuildPointX(outcome.gaps[k].first)));
    // An eleventh run is never listed; it only shows that more follow.
    if (outcome.gaps.size() > 10)
        starts << u"…"_s;
    return u"Пропущено точек, где формула не вычисляется: %1 из %2; пропуски начинаются при x = %3"_s
        .arg(left)
        .arg(std::int64_t(outcome.defined) + left)
        .arg(starts.join(u"; "_s));
}

QString NameHints(const std::string &formula) { return NameHints(formula, HintLanguage::English); }
