#include "window/formula_validator.h"

#include <algorithm>

void FormulaValidator::allow(const QString &text) {
    m_accepted = text;
    m_heldLong.clear();
    remember(text);
}

QValidator::State FormulaValidator::validate(QString &input, int &position) const {
    // Changing the text in place keeps the cursor where it was.
    input = input.toLower();
    position = std::min<int>(position, static_cast<int>(input.size()));
    const qsizetype limit = std::max<qsizetype>(MaxLength, m_accepted.size());
    if (input.size() > limit && !m_heldLong.contains(qHash(input))) {
        // The inserted text ends at the cursor: what does not fit is cut from its end, as
        // a paste into a full field is cut. An insertion of which nothing fits is refused,
        // which leaves the text, the cursor and the undo history as they were.
        const qsizetype excess = input.size() - limit;
        if (position < excess)
            return Invalid;
        input.remove(position - excess, excess);
        position -= static_cast<int>(excess);
        if (input == m_accepted)
            return Invalid;
    }
    m_accepted = input;
    remember(input);
    return Acceptable;
}

void FormulaValidator::remember(const QString &text) const {
    if (text.size() > MaxLength)
        m_heldLong.insert(qHash(text));
}
