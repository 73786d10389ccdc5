#pragma once
// The value an axis label or the cursor readout reads, as a decimal reader gives it: the group
// separators taken out and the decimal comma a point.

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <charconv>
#include <string>

inline double LabelValue(const QString &label, const QLocale &locale) {
    const std::string text = QString(label)
                                 .remove(locale.groupSeparator())
                                 .replace(locale.decimalPoint(), QStringLiteral("."))
                                 .toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return value;
}
