// The pieces of the client's request lines: JSON string literals and position numbers.
#pragma once

#include <QByteArray>
#include <QString>

// A JSON string literal of Text, as UTF-8: quotes, backslash and slash escaped, backspace, tab, line feed, form feed
// and carriage return by their short escapes, every other control character as \u00XX; other characters, non-ASCII
// ones included, are copied as UTF-8.
QByteArray QuoteJSONString(const QString& Text);

// A position in general number format: up to 15 significant digits, "." as decimal separator, no thousands
// separator, an exponent only where the plain form does not fit (12.5, -3, 0.001, 1e-05).
QByteArray FormatPositionNumber(double Value);
