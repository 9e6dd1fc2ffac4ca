/*
 * Wraps the std::string language functions for QString callers; StripAccelerator converts its text
 * first, which selects the other overload.
 */
#include "settings/ui/ui_text.h"

#include "settings/language.h"

namespace trovela {

QString UiText(const char* key, const char* frenchDefault) {
    return QString::fromStdString(LookupText(key, frenchDefault));
}

QString StripAccelerator(const QString& text) {
    return QString::fromStdString(StripAccelerator(text.toStdString()));
}

}  // namespace trovela
