#pragma once
// edFunc holds its text in lower case, and an edit may lengthen it only up to 256 characters: a
// longer formula that the program put there (from a file) stays whole and can be shortened, but
// not lengthened, except back to a text it held before (an undo). The limit is kept here rather
// than by QLineEdit's maximum length, since setting that anew sets the text anew, which throws the
// cursor to the end and empties the undo history.

#include <QSet>
#include <QString>
#include <QValidator>

class FormulaValidator final : public QValidator {
public:
    // The most characters that can be typed into edFunc.
    static constexpr int MaxLength = 256;

    using QValidator::QValidator;

    // The program is about to put `text` into the field: its length is allowed however long.
    void allow(const QString &text);

    State validate(QString &input, int &position) const override;

private:
    void remember(const QString &text) const;

    // The text as last accepted; shares its characters with the field's.
    mutable QString m_accepted;
    // The texts beyond the limit that the field has held since the program set it, which undo and
    // redo may bring back.
    mutable QSet<size_t> m_heldLong;
};
