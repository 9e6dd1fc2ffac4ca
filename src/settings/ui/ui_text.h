#pragma once

#include <QString>

namespace trovela {

// Language lookups for the widgets: LookupText with the result as a QString. The key and the
// French default are UTF-8 literals written at the place that shows the text.
// User-interface thread only.
QString UiText(const char* key, const char* frenchDefault);

// StripAccelerator for widget texts: removes the first "&" and nothing else.
QString StripAccelerator(const QString& text);

}  // namespace trovela
