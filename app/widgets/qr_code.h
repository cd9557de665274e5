#pragma once
// QR codes for link codes: encoded with libqrencode (level M) behind this header, drawn
// module by module on whole pixels so the code stays sharp at any size.

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

struct QrModules {
    int size = 0;      // modules per side
    QList<bool> dark;  // size * size, row by row
    bool at(int x, int y) const { return dark.at(qsizetype(y) * size + x); }
};

namespace qr_code {
/// The symbol for text at error-correction level M; nullopt when it cannot be encoded.
std::optional<QrModules> encode(const QString &text);
/// A white square of pixels x pixels with the symbol centred inside a quiet zone of
/// quietModules modules; each module is a whole number of pixels (at least one).
QImage render(const QrModules &modules, int pixels, int quietModules = 4);
} // namespace qr_code
