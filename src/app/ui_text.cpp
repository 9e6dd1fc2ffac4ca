/*
 * Fetches interface texts by key as Qt strings and takes a label's first '&' out, leaving labels
 * without one unchanged.
 */
#include "app/ui_text.h"

#include "app/language.h"

namespace trovela {

QString UiText(const char* key, const char* frenchDefault) {
    return QString::fromStdString(LookupText(key, frenchDefault));
}

QString StripAccelerator(const QString& text) {
    QString out = text;
    qsizetype amp = out.indexOf(QLatin1Char('&'));
    if (amp >= 0) out.remove(amp, 1);
    return out;
}

}  // namespace trovela
