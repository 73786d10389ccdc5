#pragma once
// The one base of the errors of the Qt layers: a failure that the user reads, with a text that is
// not bound to a code page (a file name, say).

#include <QString>

#include <stdexcept>

class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
