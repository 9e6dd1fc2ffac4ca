#pragma once

#include <QByteArray>

namespace trovela {

// The one page the phones load: its HTML with the style and the script inline (no outside
// resource), and the sources of that style and script, whose hashes the page's
// Content-Security-Policy names as the only ones allowed.
struct TRequestPage {
    QByteArray html;
    QByteArray style;
    QByteArray script;
};
const TRequestPage& RequestPage();

// The Content-Security-Policy that goes with the page.
QByteArray RequestPagePolicy();

}  // namespace trovela
