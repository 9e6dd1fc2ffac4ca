#include "requests/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace trovela {

std::optional<TQrMatrix> EncodeQr(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The library wants a terminated string; a text with a NUL inside is cut there, so it is
    // encoded with its length instead.
    const std::string bytes(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    TQrMatrix matrix;
    matrix.version = code->version;
    matrix.size = code->width;
    const auto count =
        static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    matrix.modules.resize(count);
    // Bit 0 of each byte is the module's colour; the others describe its role.
    for (std::size_t i = 0; i < count; ++i) matrix.modules[i] = code->data[i] & 1U;
    return matrix;
}

}  // namespace trovela
