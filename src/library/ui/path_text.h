#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

#include "library/text_catalogue.h"
#include "settings/ui/ui_text.h"

namespace trovela {

// File names as the song library keeps them (bytes, as the file system holds them) and as the
// widgets show them (decoded in the desktop's file-name encoding), both ways, so that a name
// that is not valid UTF-8 comes back to the same bytes.
inline QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string ToPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The language text of `key` with `value` in place of its "%s".
inline QString Formatted(const char* key, const char* frenchDefault, const QString& value) {
    return QString::fromStdString(
        FormatText(UiText(key, frenchDefault).toStdString(), value.toStdString()));
}

}  // namespace trovela
