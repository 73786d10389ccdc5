#include "edge/name_hints.h"

#include "expr/MyMath.h"

#include <QStringList>

#include <cctype>

using namespace Qt::StringLiterals;

namespace {

struct NameHint {
    const char *name;     // a name as users type it, lower case
    const char *english;  // what to write instead; "#" stands for the separator in effect
    const char *russian;  // the same in Russian; both empty where the engine has no such function
};

// Checked against the engine's own names: tan is the tangent, log the decimal logarithm, ln the
// natural one, sinh and cosh the hyperbolic functions, ctg the cotangent; e is 2,718281828 and
// "^" the power. The engine has no root, exponential or inverse trigonometric function.
constexpr NameHint Hints[] = {
    {"tg", "tan(…)", "tan(…)"},
    {"cot", "ctg(…)", "ctg(…)"},
    {"lg", "log(…), the decimal logarithm", "log(…), десятичный логарифм"},
    {"log10", "log(…)", "log(…)"},
    {"sh", "sinh(…)", "sinh(…)"},
    {"ch", "cosh(…)", "cosh(…)"},
    {"sqrt", "(…)^0#5", "(…)^0#5"},
    {"exp", "e^(…), with e = 2#718281828", "e^(…), где e = 2#718281828"},
    {"arcsin", "", ""},
    {"arccos", "", ""},
    {"arctg", "", ""},
    {"arcctg", "", ""},
    {"arctan", "", ""},
    {"atan", "", ""},
    {"asin", "", ""},
    {"acos", "", ""},
};

QString Sentence(const NameHint &hint, HintLanguage language) {
    const bool english = language == HintLanguage::English;
    QString text = QString::fromUtf8(english ? hint.english : hint.russian);
    text.replace(u'#', QChar::fromLatin1(DecimalSeparator()));
    const QLatin1StringView name(hint.name);
    if (text.isEmpty())
        return english ? u"Kurvex has no %1"_s.arg(name) : u"в Kurvex нет функции %1"_s.arg(name);
    return (english ? u"for %1(…) write %2"_s : u"вместо %1(…) пишите %2"_s).arg(name, text);
}

}  // namespace

QString NameHints(const std::string &formula, HintLanguage language) {
    QStringList said;
    std::string lower;
    for (const char c : formula)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t at = 0; at < lower.size();) {
        if (!std::isalpha(static_cast<unsigned char>(lower[at]))) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < lower.size() && std::isalnum(static_cast<unsigned char>(lower[end])))
            ++end;
        const std::string word = lower.substr(at, end - at);
        at = end;
        for (const NameHint &hint : Hints) {
            if (word != hint.name)
                continue;
            if (const QString line = Sentence(hint, language); !said.contains(line))
                said << line;
        }
    }
    if (said.isEmpty())
        return {};
    const QString lead = language == HintLanguage::English ? u"Hint: "_s : u"Подсказка: "_s;
    return lead + said.join(u"; "_s) + u"."_s;
}
