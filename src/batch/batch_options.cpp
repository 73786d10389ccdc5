/*
 * Turns the words of a kurvex-batch call into checked BatchOptions, and builds the --help text.
 * SplitJobs works on the raw words first and cuts a call with several --out into one argument list
 * per job. ParseBatchOptions then reads such a list through GivenOptions and passes one
 * BatchOptions through the Read functions, which fill it in and check combinations of options.
 * These depend on order, as the later ones read what the earlier ones stored. The splitter, the
 * parser and the help share the table in Options(), so a new option starts as a row there. A call
 * that breaks a rule ends in a UsageError carrying the message.
 */
#include "batch/batch_options.h"

#include "batch/batch_outputs.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The type --type names: the ending of a file name of that type, without its ".".
std::optional<OutputType> typeOfName(const QString &name) {
    // The "." is put in front so that FileTypeOfName finds an ending: "png" is looked up as
    // ".png". A name that has a "." already is refused, or "a.png" would pass for a type through
    // its own ending.
    return name.contains(u'.') ? std::nullopt : FileTypeOfName(u'.' + name);
}

// Every option once: its name, the name of its value (none for a switch), what it does to the
// splitting of jobs, and its lines of --help. The parser, the job splitter and --help read this
// table; what an option's value means is read in ParseBatchOptions.
enum class Role {
    // A field of the build (--formula, --from, --to, --step): given, it ends the --open in effect.
    Field,
    // --help and --version: a line that gives one is one job as it stands.
    Alone,
    // No effect through the role. --open and --out have this role too, and SplitJobs treats them
    // by name.
    Other
};

// One usage form with its description. An option has several where its forms need separate
// explanations, as --open and --out do.
struct HelpEntry {
    // Up to 17 characters keep the column: two spaces before and two after make 21, which "--sep ,
    // | --sep ." fills exactly. A longer one pushes its first line of text to the right.
    QString usage;
    // Its lines, the later ones indented under the first.
    QString text;
};

// A row of the table, filled by position, so the order of the fields matters to the rows below.
// The field with a default that few rows change stands last, and the others leave it out.
struct BatchOption {
    // Without dashes, as the parser and the lookups below expect it.
    QString name;
    // Also decides whether the option takes a value: the parser is given it, and TakesValue tests
    // it, so both agree on which words are values.
    QString valueName;
    Role role = Role::Other;
    QList<HelpEntry> help;
    // May be given more than once; each value counts.
    bool repeatable = false;
};

// Built at the first call and kept until the process ends, so the pointers OptionNamed returns
// stay valid. The order of the rows is the order in --help.
const QList<BatchOption> &Options() {
    static const QList<BatchOption> options{
        {u"formula"_s,
         u"F"_s,
         Role::Field,
         {{u"--formula F"_s, u"the formula (default x^4-4x^3)"_s}}},
        {u"from"_s, u"A"_s, Role::Field, {{u"--from A"_s, u"the first x (default -2)"_s}}},
        {u"to"_s, u"B"_s, Role::Field, {{u"--to B"_s, u"the last x (default 4,5)"_s}}},
        {u"step"_s, u"S"_s, Role::Field, {{u"--step S"_s, u"the step (default 0,1)"_s}}},
        {u"sep"_s,
         u"C"_s,
         Role::Other,
         {{u"--sep , | --sep ."_s,
           u"the decimal separator of the numbers and the formula (default: the locale's)"_s}}},
        {u"open"_s,
         u"FILE"_s,
         Role::Other,
         {{u"--open FILE"_s,
           u"read a graph file instead of computing (a graph text file when the name\n"
           u"ends in .txt)"_s},
          {u"--open -"_s,
           u"read the graph file from standard input; --type grf or --type txt says\n"
           u"which kind it is"_s}}},
        {u"out"_s,
         u"FILE"_s,
         Role::Other,
         {{u"--out FILE"_s, u"write to FILE instead of printing the point table"_s},
          {u"--out -"_s,
           u"write the file or picture to standard output (--type is then required; a\n"
           u"picture is refused when standard output is a terminal)"_s},
          {u"--out /dev/stdout"_s,
           u"the same, as do /dev/fd/N and /proc/self/fd/N for descriptor N: the output\n"
           u"goes where the descriptor writes, appended where it was opened to append;\n"
           u"the file behind it is never replaced"_s}}},
        {u"type"_s,
         u"T"_s,
         Role::Other,
         {{u"--type T"_s,
           u"grf, txt, bmp, png, svg, pdf or wav (default: from the ending of --out);\n"
           u"wav is the audio graph: a tone whose pitch follows y over two octaves as x\n"
           u"runs from left to right in 5 seconds, silent where the formula fails, with a\n"
           u"click where y crosses 0"_s}}},
        {u"size"_s,
         u"WxH"_s,
         Role::Other,
         {{u"--size WxH"_s,
           u"the picture's size in pixels (default 725x342, the window's chart)"_s}}},
        {u"scale"_s,
         u"F"_s,
         Role::Other,
         {{u"--scale F"_s,
           u"draw the picture as a screen with the pixel ratio F (0.5 to 8) shows it:\n"
           u"F times the pixels of --size, fonts, lines and margins F times as large"_s}}},
        {u"title"_s, u"T"_s, Role::Other, {{u"--title T"_s, u"the chart's title in pictures"_s}}},
        {u"gaps"_s,
         {},
         Role::Other,
         {{u"--gaps"_s, u"leave out the points where the formula cannot be computed instead of\n"
                        u"stopping; pictures break the line there"_s}}},
        {u"digits"_s,
         u"N"_s,
         Role::Other,
         {{u"--digits N"_s,
           u"print the table's numbers with N significant digits (1 to 21) in the\n"
           u"separator in effect; 21 read back as the same 80-bit values"_s}}},
        {u"roots"_s,
         {},
         Role::Other,
         {{u"--roots"_s,
           u"print the zeros of the formula: root lines, with jump lines for the poles\n"
           u"and jumps and touch lines where y comes within its last digit of 0"_s}}},
        {u"extrema"_s,
         {},
         Role::Other,
         {{u"--extrema"_s, u"print the local minima and maxima: minimum and maximum lines"_s}}},
        {u"solve"_s,
         u"C"_s,
         Role::Other,
         {{u"--solve C"_s, u"print the solutions of f(x) = C: solve lines (may be repeated)"_s}},
         true},
        {u"at"_s,
         u"X"_s,
         Role::Other,
         {{u"--at X"_s,
           u"print y at X as the build computes it: a value line (may be repeated)"_s}},
         true},
        {u"json"_s,
         {},
         Role::Other,
         {{u"--json"_s,
           u"print the results as one JSON array, numbers as strings of 21 digits"_s}}},
        {u"break-jumps"_s,
         {},
         Role::Other,
         {{u"--break-jumps"_s,
           u"pictures do not draw the line across the jumps and poles that --roots\n"
           u"finds, and mark the ends with open circles"_s}}},
        {u"jobs"_s,
         u"N"_s,
         Role::Other,
         {{u"--jobs N"_s,
           u"compute on N threads (default: every available core); the output is the\n"
           u"same for any N"_s}}},
        {u"help"_s, {}, Role::Alone, {{u"--help"_s, u"print this text"_s}}},
        {u"version"_s, {}, Role::Alone, {{u"--version"_s, u"print the version"_s}}},
    };
    return options;
}

// Null for a name that is not in the table, which includes the empty name SplitJobs gives to a
// word that is no option. The three lookups below turn that null into false.
const BatchOption *OptionNamed(const QString &name) {
    const auto &options = Options();
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const BatchOption &option) { return option.name == name; });
    return found == options.end() ? nullptr : &*found;
}

// False for an unknown option, so SplitJobs leaves the word after it alone and the parser gets
// both as they were typed.
bool TakesValue(const QString &name) {
    const BatchOption *option = OptionNamed(name);
    return option && !option->valueName.isEmpty();
}

// Lifts the parser's refusal of a second value. It does not make values add up across jobs: there
// a new --at replaces the carried ones.
bool Repeatable(const QString &name) {
    const BatchOption *option = OptionNamed(name);
    return option && option->repeatable;
}

// An unknown name has no role, not even Role::Other.
bool HasRole(const QString &name, Role role) {
    const BatchOption *option = OptionNamed(name);
    return option && option->role == role;
}

// The usage column's width; the descriptions begin after it, their later lines under the first.
constexpr qsizetype UsageWidth = 21;

// Lays out the table as two columns, one block per usage form, each ending in a line break.
QString OptionLines() {
    QString lines;
    for (const BatchOption &option : Options())
        for (const HelpEntry &entry : option.help) {
            // leftJustified pads but does not cut, so a usage that is too long stays whole.
            lines += (u"  "_s + entry.usage + u"  "_s).leftJustified(UsageWidth);
            lines +=
                QString(entry.text).replace(u"\n"_s, u'\n' + QString(UsageWidth, u' ')) + u'\n';
        }
    // Ends with a line break, which the text after it in BatchHelpText counts on for its blank
    // line.
    return lines;
}

}  // namespace

// The lines of the options come from the table; the rest is written out here. A change to how jobs
// are split or to an exit status has to be made in this text by hand.
QString BatchHelpText() {
    return uR"(Usage: kurvex-batch [options]
Builds the graph of y = f(x) as the Kurvex window does, without a window, and writes the point
table, a graph file or a picture.

Options:
)"_s + OptionLines() +
           uR"(
Without --out the point table goes to standard output, one "x y" line per point.

With --roots, --extrema, --solve or --at the results go to standard output instead, one line
each: kind, x, y, x_low, x_high, separated by tabs, with the values first and the rest in
ascending x (an empty field where there is no number). The kinds are value, root, solve, minimum,
maximum, jump and touch. A root or solve is two neighbouring 15-digit x (x_low, x_high) where
y - C changes sign, x being the end with the smaller |y - C|, or x where y = C exactly with the
run of such x; a flat extremum gives its first and last x. With --out the file is written as well.
  kurvex-batch --formula 'x^3-2x-5' --roots --sep ,

Several jobs in one call: with two or more --out, each --out ends a job, and options after the
last --out make one more job that prints its table. An option stays in effect for the later jobs
until it is given again. The jobs run in parallel; each writes what it would write alone, a failed
job does not stop the others, and each message begins with the name of the job's output. No two
jobs may write one file, under one name or two (a link, ./name), nor standard output. A job that
cannot be started (under a limit of processes, say) is named with the reason; no job starts after
it, those that run are waited for, and the call exits 5. No job outlives its call.
  kurvex-batch --from 0 --to 10 --step 0,01 --formula 'sin(x)' --out s.png --formula 'cos(x)' --out c.png

Exit status (of several jobs: the highest):
  0    success (with --gaps: at least one point was computed)
  2    bad option
  3    bad number or step
  4    the formula cannot be computed (with --gaps: at no point)
  5    file error, or not enough memory for the points or the picture (refused before they
       are made)
  130  stopped by Ctrl+C: nothing new is in place (a file being written keeps its old content)
  143  stopped by SIGTERM (the same)
  141  standard output was closed (a broken pipe, as in 'kurvex-batch | head')
A stop that comes once the output is in place ends nothing: the status is then the save's own.
Of several jobs, each job has its own status: one that a stop ended or kept from starting is
named on standard error ("s.png: stopped", "s.png: not started") and its file is as it was; every
other job has done what its status says. The call's status is the highest of them; a job that
could not be started, and each job not started after it, counts as 5.
)"_s;
}

namespace {

// Both bounds are allowed values. An empty text, "1.5" or a number too large for int leaves ok
// false and ends in the same message as a value out of range. The user's text is the last arg()
// because a "%2" inside it would otherwise be filled in by a later one.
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

// What the options of a parsed command line give: whether each was given and its value.
class GivenOptions {
public:
    // Parses at once and throws on what the parser refuses, on a stray word, and on a second value
    // for an option that takes one value. value() returns the last value given, so without that
    // check an earlier one would be dropped silently. A switch has no values, so giving it twice
    // passes and changes nothing.
    explicit GivenOptions(const QStringList &arguments) {
        // Makes -from mean --from instead of a row of one-letter options. It has to be set before
        // parse(), and SplitJobs strips one dash or two to match.
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const BatchOption &option : Options())
            m_parser.addOption(QCommandLineOption(option.name, {}, option.valueName));
        // The parser skips the first word as the program's name, so one is put in front. parse()
        // reports a failure to the caller, where process() would end the program itself.
        if (!m_parser.parse(QStringList(u"kurvex-batch"_s) + arguments))
            throw UsageError(m_parser.errorText());
        if (!m_parser.positionalArguments().isEmpty())
            throw UsageError(
                u"Unexpected argument '%1'."_s.arg(m_parser.positionalArguments().front()));
        for (const QString &name : m_parser.optionNames())
            if (!HasRole(name, Role::Alone) && !Repeatable(name) &&
                m_parser.values(name).size() > 1)
                throw UsageError(u"Option '%1' is given more than once."_s.arg(name));
    }
    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    // Empty when the option is missing and also when it was given an empty value; isSet tells the
    // two apart.
    QString value(const QString &name) const { return m_parser.value(name); }
    // In the order given, duplicates included; empty when the option is missing.
    QStringList values(const QString &name) const { return m_parser.values(name); }
    // Keeps a missing option apart from an empty value: --from "" gives an empty string, no --from
    // gives nullopt.
    std::optional<QString> given(const QString &name) const {
        return isSet(name) ? std::optional(value(name)) : std::nullopt;
    }

private:
    QCommandLineParser m_parser;
};

// Without --sep the separator in the options stays untouched.
void ReadSeparator(const GivenOptions &given, BatchOptions &options) {
    if (!given.isSet(u"sep"_s))
        return;
    const QString value = given.value(u"sep"_s);
    if (value != u","_s && value != u"."_s)
        throw UsageError(u"The separator must be ',' or '.', not '%1'."_s.arg(value));
    // The check above leaves one ASCII character, so front() exists and the cast to char loses
    // nothing.
    options.separator = char(value.front().unicode());
}

// Runs after the four fields of the build are stored, since it tests them against --open.
void ReadFiles(const GivenOptions &given, BatchOptions &options) {
    options.openFile = given.value(u"open"_s);
    options.outFile = given.value(u"out"_s);
    // "--open=" sets the option with an empty value. An empty name stands for no file in the code
    // that follows, so it would otherwise pass as if --open were missing.
    if (given.isSet(u"open"_s) && options.openFile.isEmpty())
        throw UsageError(u"--open needs a file name."_s);
    if (given.isSet(u"out"_s) && options.outFile.isEmpty())
        throw UsageError(u"--out needs a file name."_s);
    // Tests whether the fields were given, not what they hold: an empty --formula conflicts with
    // --open as well.
    const bool fields = options.formula || options.from || options.to || options.step;
    if (given.isSet(u"open"_s) && fields)
        throw UsageError(
            u"--open reads the formula and the range from the file: --formula, --from, --to and --step do not go with it."_s);
}

// The output's type, and with --open - what standard input holds.
void ReadTypes(const GivenOptions &given, BatchOptions &options) {
    // Needs the file names from ReadFiles. "--open - --type txt --out a.png" ends with inputType
    // Txt and type Png, while "--open - --type txt --out -" uses Txt for both, as standard output
    // has no name to take a type from.
    const bool fromInput = options.openFile == u"-"_s;
    const bool toOutput = options.outFile == u"-"_s;
    std::optional<OutputType> named;
    if (given.isSet(u"type"_s)) {
        named = typeOfName(given.value(u"type"_s));
        if (!named)
            throw UsageError(u"Unknown type '%1': grf, txt, bmp, png, svg, pdf or wav."_s.arg(
                given.value(u"type"_s)));
    }
    // An empty optional is unequal to both types, so a missing --type is refused here too. That
    // makes the *named below valid.
    if (fromInput && named != OutputType::Grf && named != OutputType::Txt)
        throw UsageError(
            u"--open - reads standard input: --type grf or --type txt says what it holds."_s);
    if (toOutput && !named)
        throw UsageError(u"--out - writes to standard output: --type says what to write."_s);
    if (fromInput) {
        // --type names what standard input holds; the output's type comes from its name.
        options.inputType = *named;
        if (!toOutput)
            named.reset();
    }
    // A given type wins over the ending: "--out a.txt --type png" writes a PNG.
    if (named) {
        options.type = *named;
    } else if (!options.outFile.isEmpty()) {
        const auto ofName = FileTypeOfName(options.outFile);
        if (!ofName)
            throw UsageError(
                u"Cannot tell the type from the name '%1': give --type."_s.arg(options.outFile));
        options.type = *ofName;
    }
    // --type txt passes without --out, because the table that is printed is that type. With --open
    // - the type described the input, so it is not held against the missing --out.
    if (given.isSet(u"type"_s) && !fromInput && options.outFile.isEmpty() &&
        options.type != OutputType::Txt)
        throw UsageError(u"Without --out only the point table is printed: --type needs --out."_s);
}

// The picture's size and the pixel ratio it is drawn for.
void ReadPictureSize(const GivenOptions &given, BatchOptions &options) {
    // Stays in effect when --size is missing, and --scale then multiplies it.
    options.size = WindowChartSize;
    if (given.isSet(u"size"_s)) {
        const QString text = given.value(u"size"_s);
        // At most five digits a side keep toInt far from overflow. A text that does not match
        // leaves 0 for both sides, so the lower bound refuses it with the same message as a size
        // out of range.
        const auto match = QRegularExpression(u"^(\\d{1,5})[xX](\\d{1,5})$"_s).match(text);
        const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (width < 1 || height < 1 || width > 20000 || height > 20000)
            throw UsageError(
                u"The size must be WxH with each from 1 to 20000, not '%1'."_s.arg(text));
        options.size = QSize(width, height);
    }
    if (given.isSet(u"scale"_s)) {
        QString text = given.value(u"scale"_s);
        text.replace(u',', u'.');
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !(value >= 0.5 && value <= 8))
            throw UsageError(
                u"--scale takes a number from 0.5 to 8, not '%1'."_s.arg(given.value(u"scale"_s)));
        options.scale = value;
        // The limit holds for the pixels after scaling: 3000 at scale 8 is 24000 and is refused.
        // toSize rounds, so 725x342 at 1.5 counts as 1088x513.
        const QSize pixels = (QSizeF(options.size) * value).toSize();
        if (pixels.width() > 20000 || pixels.height() > 20000)
            throw UsageError(u"The size times the scale must be at most 20000 pixels each way."_s);
    }
}

// The results go to standard output, where --out - would put the file.
void ReadAnalysis(const GivenOptions &given, BatchOptions &options) {
    // Needs outFile from ReadFiles. The values of --solve and --at are stored as text; nothing
    // here checks that they are numbers.
    options.roots = given.isSet(u"roots"_s);
    options.extrema = given.isSet(u"extrema"_s);
    options.solve = given.values(u"solve"_s);
    options.at = given.values(u"at"_s);
    options.json = given.isSet(u"json"_s);
    options.breakJumps = given.isSet(u"break-jumps"_s);
    // --break-jumps is not part of this: it concerns pictures and prints no results, so it does
    // not justify --json.
    const bool asked =
        options.roots || options.extrema || !options.solve.isEmpty() || !options.at.isEmpty();
    if (options.json && !asked)
        throw UsageError(u"--json prints the results: give --roots, --extrema, --solve or --at."_s);
    // The second test catches other names for the same stream, such as /dev/stdout, which would
    // mix the file with the results.
    if (asked && (options.outFile == u"-"_s || OutputDescriptor(options.outFile) == STDOUT_FILENO))
        throw UsageError(
            u"The results go to standard output: write the file to a name, not to --out -."_s);
}

}  // namespace

// Expects the arguments of a single job; a line with two --out is refused as a repeated option.
// The checks run beside --help and --version as well, so a bad option there still throws.
BatchOptions ParseBatchOptions(const QStringList &arguments) {
    const GivenOptions given(arguments);
    BatchOptions options;
    options.help = given.isSet(u"help"_s);
    options.version = given.isSet(u"version"_s);
    // These four come before ReadFiles, which looks at them. They are kept as text and not checked
    // as numbers here.
    options.formula = given.given(u"formula"_s);
    options.from = given.given(u"from"_s);
    options.to = given.given(u"to"_s);
    options.step = given.given(u"step"_s);
    ReadSeparator(given, options);
    ReadFiles(given, options);
    ReadTypes(given, options);
    ReadPictureSize(given, options);
    options.title = given.given(u"title"_s);
    // The lowest value is 1, so a given number cannot be mistaken for the 0 at which JobRunner
    // adds a job's share of the cores.
    if (given.isSet(u"jobs"_s))
        options.jobs = wholeValue(u"jobs"_s, given.value(u"jobs"_s), 1, 1024);
    options.gaps = given.isSet(u"gaps"_s);
    if (given.isSet(u"digits"_s))
        options.digits = wholeValue(u"digits"_s, given.value(u"digits"_s), 1, 21);
    ReadAnalysis(given, options);
    return options;
}

// Has to come before the parser, which refuses a repeated --out. "--from 0 --out a.txt --to 5
// --out b.txt" becomes "--from 0 --out a.txt" and "--from 0 --to 5 --out b.txt": the carried
// options first, then the job's own. Nothing is checked here; faulty words are handed on for the
// parser to report.
QList<QStringList> SplitJobs(const QStringList &arguments) {
    // Each option as the parser reads it: its name and the arguments that give it.
    struct Given {
        // Empty for a word that is no option.
        QString name;
        // One word for a switch or "--out=a", two for "--out a". They are handed on exactly as
        // typed.
        QStringList words;
        bool operator==(const Given &) const = default;
    };
    // Starts with one empty segment so that back() is valid from the first word on.
    QList<QList<Given>> segments(1);
    bool single = false;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString &word = arguments[k];
        Given given{{}, {word}};
        if (word.startsWith(u'-') && word.size() > 1 && word != u"--"_s) {
            // "--from=-2", "--from" and "-from" all give "from".
            given.name = word.mid(word.startsWith(u"--"_s) ? 2 : 1).section(u'=', 0, 0);
            // The next word is taken whatever it looks like, so in "--from -2" the -2 is a value
            // and not an option, and a file called "--out" after --open starts no job. At the end
            // of the line the option stays without its value, and the parser complains.
            if (TakesValue(given.name) && !word.contains(u'=') && k + 1 < arguments.size())
                given.words << arguments[++k];
        }
        single = single || HasRole(given.name, Role::Alone);
        segments.back() << given;
        if (given.name == u"out"_s)
            segments.append(QList<Given>());
    }
    // After a final --out the open segment is empty and would become a job with nothing of its
    // own. Removing it also means that the segments left are not empty, which the back() in the
    // count below relies on.
    if (segments.back().isEmpty())
        segments.removeLast();
    // A call with one --out is one job whatever the order of its options, as it always was.
    const auto outs =
        std::count_if(segments.begin(), segments.end(),
                      [](const QList<Given> &segment) { return segment.back().name == u"out"_s; });
    // The words go back untouched, so --help or --version anywhere keeps a line with several --out
    // whole.
    if (single || outs < 2)
        return {arguments};

    QList<QStringList> jobs;
    // What the previous job left in effect, including fields that were set aside because it read a
    // file.
    QList<Given> inEffect;
    // In "--from 1 --out a.txt --open b.grf --out c.png --to 5 --out d.txt" the second job omits
    // --from 1, and the third drops --open because --to is a field, so it gets --from 1 --to 5.
    for (const QList<Given> &segment : segments) {
        QStringList names;
        for (const Given &given : segment)
            names << given.name;
        const bool opens = names.contains(u"open"_s);
        const bool fields = std::any_of(names.begin(), names.end(), [](const QString &name) {
            return HasRole(name, Role::Field);
        });
        QList<Given> next;
        for (const Given &given : inEffect) {
            // Goes by name, so a new --at removes all carried ones: after "--at 1 --at 2 --out
            // a.txt", the segment "--at 3 --out b.txt" keeps just 3. --out is dropped in any case,
            // so a last segment without one prints instead of writing the previous file again.
            const bool replaced = names.contains(given.name) || given.name == u"out"_s ||
                                  (fields && given.name == u"open"_s);
            if (!replaced)
                next << given;
        }
        // Looks at the carried options before the segment is added: true when an earlier job's
        // --open is still in effect.
        const bool reads = std::any_of(next.begin(), next.end(),
                                       [](const Given &given) { return given.name == u"open"_s; });
        next << segment;
        // Fields given in the same segment as --open are kept, so that ParseBatchOptions refuses
        // the pair instead of the fields vanishing unnoticed.
        QStringList job;
        // A job that reads a file leaves the build's fields carried from earlier jobs aside; they
        // apply again to the next job that computes.
        for (const Given &given : next)
            if (!(reads || opens) || !HasRole(given.name, Role::Field) || segment.contains(given))
                job << given.words;
        jobs << job;
        // Takes next and not job, or the fields left out of a job that reads a file would be lost
        // to the later ones.
        inEffect = next;
    }
    return jobs;
}
