#include "batch/batch_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The type --type names: the ending of a file name of that type, without its ".".
std::optional<OutputType> typeOfName(const QString &name) {
    return name.contains(u'.') ? std::nullopt : FileTypeOfName(u'.' + name);
}

}  // namespace

QString BatchHelpText() {
    return uR"(Usage: kurvex-batch [options]
Builds the graph of y = f(x) as the Kurvex window does, without a window, and writes the point
table, a graph file or a picture.

Options:
  --formula F        the formula (default x^4-4x^3)
  --from A           the first x (default -2)
  --to B             the last x (default 4,5)
  --step S           the step (default 0,1)
  --sep , | --sep .  the decimal separator of the numbers and the formula (default: the locale's)
  --open FILE        read a graph file instead of computing (a graph text file when the name
                     ends in .txt)
  --out FILE         write to FILE instead of printing the point table
  --type T           grf, txt, bmp, png, svg or pdf (default: from the ending of --out)
  --size WxH         the picture's size in pixels (default 725x342, the window's chart)
  --title T          the chart's title in pictures
  --help             print this text
  --version          print the version

Without --out the point table goes to standard output, one "x y" line per point.

Exit status:
  0    success
  2    bad option
  3    bad number or step
  4    the formula cannot be computed
  5    file error
  130  stopped by Ctrl+C (nothing is written)
)"_s;
}

BatchOptions ParseBatchOptions(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formula(u"formula"_s, {}, u"F"_s), from(u"from"_s, {}, u"A"_s), to(u"to"_s, {}, u"B"_s),
        step(u"step"_s, {}, u"S"_s), sep(u"sep"_s, {}, u"C"_s), open(u"open"_s, {}, u"FILE"_s), out(u"out"_s, {}, u"FILE"_s),
        type(u"type"_s, {}, u"T"_s), size(u"size"_s, {}, u"WxH"_s), title(u"title"_s, {}, u"T"_s), help(u"help"_s),
        version(u"version"_s);
    parser.addOptions({formula, from, to, step, sep, open, out, type, size, title, help, version});
    if (!parser.parse(QStringList(u"kurvex-batch"_s) + arguments))
        throw UsageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().front()));
    for (const QString &name : parser.optionNames())
        if (name != u"help"_s && name != u"version"_s && parser.values(name).size() > 1)
            throw UsageError(u"Option '%1' is given more than once."_s.arg(name));

    BatchOptions options;
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    if (parser.isSet(formula))
        options.formula = parser.value(formula);
    if (parser.isSet(from))
        options.from = parser.value(from);
    if (parser.isSet(to))
        options.to = parser.value(to);
    if (parser.isSet(step))
        options.step = parser.value(step);
    if (parser.isSet(sep)) {
        const QString value = parser.value(sep);
        if (value != u","_s && value != u"."_s)
            throw UsageError(u"The separator must be ',' or '.', not '%1'."_s.arg(value));
        options.separator = char(value.front().unicode());
    }
    options.openFile = parser.value(open);
    options.outFile = parser.value(out);
    if (parser.isSet(open) && options.openFile.isEmpty())
        throw UsageError(u"--open needs a file name."_s);
    if (parser.isSet(out) && options.outFile.isEmpty())
        throw UsageError(u"--out needs a file name."_s);
    if (parser.isSet(open) && (parser.isSet(formula) || parser.isSet(from) || parser.isSet(to) || parser.isSet(step)))
        throw UsageError(u"--open reads the formula and the range from the file: --formula, --from, --to and --step do not go with it."_s);

    if (parser.isSet(type)) {
        const auto named = typeOfName(parser.value(type));
        if (!named)
            throw UsageError(u"Unknown type '%1': grf, txt, bmp, png, svg or pdf."_s.arg(parser.value(type)));
        options.type = *named;
    } else if (!options.outFile.isEmpty()) {
        const auto named = FileTypeOfName(options.outFile);
        if (!named)
            throw UsageError(u"Cannot tell the type from the name '%1': give --type."_s.arg(options.outFile));
        options.type = *named;
    }
    if (parser.isSet(type) && options.outFile.isEmpty() && options.type != OutputType::Txt)
        throw UsageError(u"Without --out only the point table is printed: --type needs --out."_s);

    options.size = WindowChartSize;
    if (parser.isSet(size)) {
        const auto match = QRegularExpression(u"^(\\d{1,5})[xX](\\d{1,5})$"_s).match(parser.value(size));
        const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (width < 1 || height < 1 || width > 20000 || height > 20000)
            throw UsageError(u"The size must be WxH with each from 1 to 20000, not '%1'."_s.arg(parser.value(size)));
        options.size = QSize(width, height);
    }
    if (parser.isSet(title))
        options.title = parser.value(title);
    return options;
}
