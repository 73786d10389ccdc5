// The row of fields in the group box. Where the box is as wide as the design, the fields and labels
// stand where the design puts them, each label centred on its field; a field that would cut its
// initial text or a typical value («-123,456», «0,0000001») in the font in use is made as wide as
// they need, a field whose label is wider in that font than the design left room for moves on,
// and what follows moves on by as much. Where the box is narrower than that (a
// high-density scale on a small screen), the pairs of label and field flow from the left: the
// formula's and the position's fields give up width first, down to what their texts need, and what
// still does not fit goes on to a further row, which makes the box taller.

#include "window/frm_graph.h"

#include "edge/cp1251.h"
#include "plot/graph_build.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int FieldHeight = 21;
constexpr int RowStep = 25;       // from one row of fields to the next
constexpr int DesignHeight = 50;  // of the box with one row
constexpr int LeftEdge = 10;      // the first label's place
constexpr int RightEdge = 8;      // room kept after the last field
constexpr int LabelGap = 2;       // at least, from a label to its field
constexpr int PairGap = 6;        // from a field to the next label

struct Pair {
    QLabel *label;
    QLineEdit *field;
    int labelX, fieldX, fieldY, width;  // as designed
    QStringList texts;                  // what the field must show whole
    bool yields;                        // gives up width first when room is short
};

}  // namespace

int FieldTextWidth(const QLineEdit &field, const QString &text) {
    // QLineEdit's own margins: 2 pixels on each side of the text, the frame, the text margins and
    // the cursor.
    const QMargins margins = field.textMargins();
    const int frame =
        field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field)
                         : 0;
    return QFontMetrics(field.font()).horizontalAdvance(text) + 2 * 2 + 2 * frame + margins.left() +
           margins.right() + 1;
}

void TfrmGraph::layOutFields() {
    // The typical values in the decimal comma the fields start with.
    const QString number = u"-123,456"_s;
    const auto initial = [](Field field) { return FromCp1251(InitialFieldText(field)); };
    const std::vector<Pair> pairs = {
        {lbFunc, edFunc, 10, 72, 19, 159, {initial(Field::Func)}, true},
        {lbXFrom, edXStart, 238, 262, 19, 47, {initial(Field::XStart), number}, false},
        {lbXTo, edXEnd, 312, 338, 17, 47, {initial(Field::XEnd), number}, false},
        {lbStep, edStep, 390, 413, 17, 47, {initial(Field::Step), u"0,0000001"_s}, false},
        {lbPosCur, edPosCur, 464, 556, 17, 129, {u"0; 0"_s, number + u"; "_s + number}, true},
    };
    std::vector<int> need;
    for (const Pair &p : pairs) {
        int width = 0;
        for (const QString &text : p.texts)
            width = std::max(width, FieldTextWidth(*p.field, text));
        need.push_back(width);
        p.label->adjustSize();
    }
    const int available = gbxGraphic->width();
    const auto centre = [](QLabel *label, int fieldY, int labelX) {
        label->move(labelX, fieldY + (FieldHeight - label->height()) / 2);
    };
    // The design's places, each field widened to its need and moved on where its label is wider
    // than the design left room for, and what follows moved on by as much; the design itself
    // where every label and field fits.
    std::vector<int> moves(pairs.size());
    int shift = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Pair &p = pairs[k];
        shift += std::max(p.labelX + p.label->width() + LabelGap - p.fieldX, 0);
        moves[k] = shift;
        shift += std::max(need[k] - p.width, 0);
    }
    if (available >= pairs.back().fieldX + pairs.back().width + shift + RightEdge) {
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const Pair &p = pairs[k];
            const int labelMove =
                k == 0 ? 0 : moves[k - 1] + std::max(need[k - 1] - pairs[k - 1].width, 0);
            p.field->setGeometry(p.fieldX + moves[k], p.fieldY, std::max(p.width, need[k]),
                                 FieldHeight);
            centre(p.label, p.fieldY, p.labelX + labelMove);
        }
        gbxGraphic->setFixedHeight(DesignHeight);
        return;
    }

    // The flow: each pair at its preferred width (the design's or more), or down to its need.
    const auto span = [&](std::size_t k, int fieldWidth) {
        return pairs[k].label->width() + LabelGap + fieldWidth;
    };
    std::vector<int> preferred(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k)
        preferred[k] = std::max(pairs[k].width, need[k]);
    const int room = std::max(available - LeftEdge - RightEdge, 1);

    // Rows of pairs, each as long as fits at the pairs' needs.
    std::vector<std::vector<std::size_t>> rows(1);
    int used = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const int length = span(k, need[k]) + (rows.back().empty() ? 0 : PairGap);
        if (!rows.back().empty() && used + length > room) {
            rows.emplace_back();
            used = 0;
        }
        used += span(k, need[k]) + (rows.back().size() > 0 ? PairGap : 0);
        rows.back().push_back(k);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Widths from the needs up: the fields that do not yield first get their preferred width,
        // then the yielding ones share what is left, up to theirs.
        std::vector<int> width(pairs.size());
        int length = -PairGap;
        for (const std::size_t k : rows[r]) {
            width[k] = need[k];
            length += span(k, need[k]) + PairGap;
        }
        int spare = room - length;
        for (const bool yields : {false, true}) {
            for (const std::size_t k : rows[r]) {
                if (pairs[k].yields != yields || spare <= 0)
                    continue;
                const int grow = std::min(preferred[k] - width[k], spare);
                width[k] += grow;
                spare -= grow;
            }
        }
        int x = LeftEdge;
        for (const std::size_t k : rows[r]) {
            const Pair &p = pairs[k];
            const int y = p.fieldY + int(r) * RowStep;
            centre(p.label, y, x);
            x += p.label->width() + LabelGap;
            p.field->setGeometry(x, y, width[k], FieldHeight);
            x += width[k] + PairGap;
        }
    }
    gbxGraphic->setFixedHeight(DesignHeight + int(rows.size() - 1) * RowStep);
}
