/*
 * Cuts the arguments of one call into jobs and turns each job's arguments into checked settings.
 * SplitJobs looks at words only: it tells options from their values, works out what later jobs
 * inherit and returns lists that each stand alone. ParseBatchOptions reads one such list with
 * QCommandLineParser and throws UsageError at the first rule that does not hold. The two must
 * agree on which options take a value: ValueOptions tells SplitJobs, the option definitions tell
 * the parser, so a new option with a value goes into both.
 */
#include "batch/batch_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The type --type names: the ending of a file name of that type, without its ".".
std::optional<OutputType> typeOfName(const QString &name) {
    // A name with a dot is refused first: "a.png" would otherwise become ".a.png" and could pass
    // for png by its ending.
    return name.contains(u'.') ? std::nullopt : FileTypeOfName(u'.' + name);
}

}  // namespace

// The defaults and limits here are plain text, so a change to those in ParseBatchOptions has to be
// repeated by hand.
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
  --open -           read the graph file from standard input; --type grf or --type txt says
                     which kind it is
  --out FILE         write to FILE instead of printing the point table
  --out -            write the file or picture to standard output (--type is then required; a
                     picture is refused when standard output is a terminal)
  --type T           grf, txt, bmp, png, svg or pdf (default: from the ending of --out)
  --size WxH         the picture's size in pixels (default 725x342, the window's chart)
  --scale F          draw the picture as a screen with the pixel ratio F (0.5 to 8) shows it:
                     F times the pixels of --size, fonts, lines and margins F times as large
  --title T          the chart's title in pictures
  --gaps             leave out the points where the formula cannot be computed instead of
                     stopping; pictures break the line there
  --digits N         print the table's numbers with N significant digits (1 to 21) in the
                     separator in effect; 21 read back as the same 80-bit values
  --jobs N           compute on N threads (default: every available core); the output is the
                     same for any N
  --help             print this text
  --version          print the version

Without --out the point table goes to standard output, one "x y" line per point.

Several jobs in one call: with two or more --out, each --out ends a job, and options after the
last --out make one more job that prints its table. An option stays in effect for the later jobs
until it is given again. The jobs run in parallel; each writes what it would write alone, a failed
job does not stop the others, and each message begins with the name of the job's output.
  kurvex-batch --from 0 --to 10 --step 0,01 --formula 'sin(x)' --out s.png --formula 'cos(x)' --out c.png

Exit status (of several jobs: the highest):
  0    success (with --gaps: at least one point was computed)
  2    bad option
  3    bad number or step
  4    the formula cannot be computed (with --gaps: at no point)
  5    file error
  130  stopped by Ctrl+C (nothing is written; a file being written keeps its old content)
  143  stopped by SIGTERM (the same)
  141  standard output was closed (a broken pipe, as in 'kurvex-batch | head')
)"_s;
}

namespace {

// The options that take a value, as the parser knows them.
const QStringList ValueOptions{u"formula"_s, u"from"_s,   u"to"_s,   u"step"_s, u"sep"_s,
                               u"open"_s,    u"out"_s,    u"type"_s, u"size"_s, u"title"_s,
                               u"jobs"_s,    u"digits"_s, u"scale"_s};
// The options that describe a computation. In SplitJobs a segment that gives one of them drops an
// inherited --open, and a job that reads a file skips the inherited ones.
const QStringList FieldOptions{u"formula"_s, u"from"_s, u"to"_s, u"step"_s};

// Both limits are inclusive. Empty text, trailing characters and numbers too large for int all
// make toInt clear ok, so they end in the same message as a value out of range.
int wholeValue(const QString &option, const QString &text, int lowest, int highest) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        throw UsageError(u"--%1 takes a whole number from %2 to %3, not '%4'."_s.arg(option)
                             .arg(lowest)
                             .arg(highest)
                             .arg(text));
    return value;
}

}  // namespace

BatchOptions ParseBatchOptions(const QStringList &arguments) {
    QCommandLineParser parser;
    // Makes -from mean --from; by default the parser would take it as the short options f, r, o
    // and m. SplitJobs strips one dash or two to match.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formula(u"formula"_s, {}, u"F"_s), from(u"from"_s, {}, u"A"_s),
        to(u"to"_s, {}, u"B"_s), step(u"step"_s, {}, u"S"_s), sep(u"sep"_s, {}, u"C"_s),
        open(u"open"_s, {}, u"FILE"_s), out(u"out"_s, {}, u"FILE"_s), type(u"type"_s, {}, u"T"_s),
        size(u"size"_s, {}, u"WxH"_s), title(u"title"_s, {}, u"T"_s), help(u"help"_s),
        version(u"version"_s), jobs(u"jobs"_s, {}, u"N"_s), gaps(u"gaps"_s),
        digits(u"digits"_s, {}, u"N"_s), scale(u"scale"_s, {}, u"F"_s);
    parser.addOptions({formula, from, to, step, sep, open, out, type, size, title, help, version,
                       jobs, gaps, digits, scale});
    // parse() skips the first entry as the program's name, hence the word put in front. Unlike
    // process() it leaves errors, --help and --version to the caller instead of ending the
    // program.
    if (!parser.parse(QStringList(u"kurvex-batch"_s) + arguments))
        throw UsageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().front()));
    // value() returns only the last of several values, so without this check an earlier one would
    // be dropped silently. Inheritance between jobs does not trip it, because SplitJobs removes an
    // inherited option that the segment gives again.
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
    // value() is empty for an option that was not given, and the later code takes an empty name as
    // "not given". That is why an explicit empty name, as in --open=, is refused below.
    options.openFile = parser.value(open);
    options.outFile = parser.value(out);
    if (parser.isSet(open) && options.openFile.isEmpty())
        throw UsageError(u"--open needs a file name."_s);
    if (parser.isSet(out) && options.outFile.isEmpty())
        throw UsageError(u"--out needs a file name."_s);
    if (parser.isSet(open) &&
        (parser.isSet(formula) || parser.isSet(from) || parser.isSet(to) || parser.isSet(step)))
        throw UsageError(
            u"--open reads the formula and the range from the file: --formula, --from, --to and --step do not go with it."_s);

    const bool fromInput = options.openFile == u"-"_s;
    const bool toOutput = options.outFile == u"-"_s;
    std::optional<OutputType> named;
    if (parser.isSet(type)) {
        named = typeOfName(parser.value(type));
        if (!named)
            throw UsageError(
                u"Unknown type '%1': grf, txt, bmp, png, svg or pdf."_s.arg(parser.value(type)));
    }
    // An empty optional differs from every value, so this also catches --open - without any
    // --type.
    if (fromInput && named != OutputType::Grf && named != OutputType::Txt)
        throw UsageError(
            u"--open - reads standard input: --type grf or --type txt says what it holds."_s);
    if (toOutput && !named)
        throw UsageError(u"--out - writes to standard output: --type says what to write."_s);
    if (fromInput) {
        // --type names what standard input holds; the output's type comes from its name.
        options.inputType = *named;
        // With --open - --type grf --out a.png, inputType becomes Grf and the output type then
        // comes from ".png". With --out - there is no name to go by, so the one --type stands for
        // input and output alike.
        if (!toOutput)
            named.reset();
    }
    if (named) {
        options.type = *named;
    } else if (!options.outFile.isEmpty()) {
        const auto ofName = FileTypeOfName(options.outFile);
        if (!ofName)
            throw UsageError(
                u"Cannot tell the type from the name '%1': give --type."_s.arg(options.outFile));
        options.type = *ofName;
    }
    // Only txt passes here, since it is what gets printed anyway. With --open - the --type
    // describes the input, so it needs no --out.
    if (parser.isSet(type) && !fromInput && options.outFile.isEmpty() &&
        options.type != OutputType::Txt)
        throw UsageError(u"Without --out only the point table is printed: --type needs --out."_s);

    // Set here because a default QSize is invalid; the scale check below needs the final size, so
    // --size has to be read before --scale.
    options.size = WindowChartSize;
    if (parser.isSet(size)) {
        // Five digits at most keep toInt from overflowing. Text that does not match leaves 0 for
        // both sides, so one range check refuses it together with 0x600 and 20001x10.
        const auto match =
            QRegularExpression(u"^(\\d{1,5})[xX](\\d{1,5})$"_s).match(parser.value(size));
        const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (width < 1 || height < 1 || width > 20000 || height > 20000)
            throw UsageError(u"The size must be WxH with each from 1 to 20000, not '%1'."_s.arg(
                parser.value(size)));
        options.size = QSize(width, height);
    }
    if (parser.isSet(scale)) {
        QString text = parser.value(scale);
        // Either separator is accepted whatever --sep says: 1,5 and 1.5 both give 1.5.
        text.replace(u',', u'.');
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !(value >= 0.5 && value <= 8))
            throw UsageError(
                u"--scale takes a number from 0.5 to 8, not '%1'."_s.arg(parser.value(scale)));
        options.scale = value;
        // The limit holds for the scaled picture as well: 725x342 at 8 gives 5800x2736 and passes,
        // 2501 wide at 8 gives 20008 and is refused.
        const QSize pixels = (QSizeF(options.size) * value).toSize();
        if (pixels.width() > 20000 || pixels.height() > 20000)
            throw UsageError(u"The size times the scale must be at most 20000 pixels each way."_s);
    }
    if (parser.isSet(title))
        options.title = parser.value(title);
    // The lowest value is 1, so 0 in the options keeps meaning "not given"; RunJobs adds its own
    // --jobs exactly then, and a second one would be refused as a repetition.
    if (parser.isSet(jobs))
        options.jobs = wholeValue(u"jobs"_s, parser.value(jobs), 1, 1024);
    options.gaps = parser.isSet(gaps);
    if (parser.isSet(digits))
        options.digits = wholeValue(u"digits"_s, parser.value(digits), 1, 21);
    return options;
}

QList<QStringList> SplitJobs(const QStringList &arguments) {
    // Each option as the parser reads it: its name and the arguments that give it.
    struct Given {
        QString name;
        QStringList words;
        bool operator==(const Given &) const = default;
    };
    // Starts with one empty segment so that back() is valid from the first word on.
    QList<QList<Given>> segments(1);
    bool single = false;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString &word = arguments[k];
        Given given{{}, {word}};
        // A lone "-" and "--" are not options here and keep an empty name.
        if (word.startsWith(u'-') && word.size() > 1 && word != u"--"_s) {
            given.name = word.mid(word.startsWith(u"--"_s) ? 2 : 1).section(u'=', 0, 0);
            // The next word is the value even when it begins with a dash, as in --from -2 or --out
            // -. For --formula --out the second word is therefore a value and ends no job. An
            // option at the very end stays without one, and ParseBatchOptions reports it.
            if (ValueOptions.contains(given.name) && !word.contains(u'=') &&
                k + 1 < arguments.size())
                given.words << arguments[++k];
        }
        single = single || given.name == u"help"_s || given.name == u"version"_s;
        segments.back() << given;
        if (given.name == u"out"_s)
            segments.append(QList<Given>());
    }
    // An --out as the last option leaves an empty segment, which would become an extra job.
    // Removing it also lets the count below call back() on each segment.
    if (segments.back().isEmpty())
        segments.removeLast();
    // A call with one --out is one job whatever the order of its options, as it always was.
    const auto outs =
        std::count_if(segments.begin(), segments.end(),
                      [](const QList<Given> &segment) { return segment.back().name == u"out"_s; });
    if (single || outs < 2)
        return {arguments};

    QList<QStringList> jobs;
    QList<Given> inEffect;
    // Example: --from 0 --out a.png --open g.grf --out b.png --formula x --out c.png. The second
    // job is --open g.grf --out b.png, with --from left aside. The third gives a field, which
    // drops the --open, and becomes --from 0 --formula x --out c.png.
    for (const QList<Given> &segment : segments) {
        QStringList names;
        for (const Given &given : segment)
            names << given.name;
        const bool opens = names.contains(u"open"_s);
        const bool fields = std::any_of(FieldOptions.begin(), FieldOptions.end(),
                                        [&](const QString &n) { return names.contains(n); });
        QList<Given> next;
        for (const Given &given : inEffect) {
            // --out is never inherited, or a last job without one would write over the previous
            // job's file instead of printing its table.
            const bool replaced = names.contains(given.name) || given.name == u"out"_s ||
                                  (fields && given.name == u"open"_s);
            if (!replaced)
                next << given;
        }
        const bool reads = std::any_of(next.begin(), next.end(),
                                       [](const Given &given) { return given.name == u"open"_s; });
        next << segment;
        QStringList job;
        // A job that reads a file leaves the build's fields carried from earlier jobs aside; they
        // apply again to the next job that computes.
        for (const Given &given : next)
            if (!(reads || opens) || !FieldOptions.contains(given.name) || segment.contains(given))
                job << given.words;
        jobs << job;
        // Carries next, not job: job lacks the fields left aside, and they would be lost to the
        // jobs after it.
        inEffect = next;
    }
    return jobs;
}
