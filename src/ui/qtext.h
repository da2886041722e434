#pragma once
// Game and tool texts are 8-bit bytes; the window shows them through Latin-1,
// which maps every byte to one character and back without loss.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <string>

namespace kerb::ui {

inline QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) {
    QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
// File names are the system's own bytes (UTF-8 on Linux, the ANSI code page on
// Windows), not Latin-1: a game under "/home/jösé" must stay reachable.
inline QString PathQ(const std::string& s) {
    return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size())));
}
inline std::string PathS(const QString& s) {
    const QByteArray b = QFile::encodeName(s);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
// Message texts use CR LF between lines; boxes show plain line breaks. They may
// name files (system bytes) and records (8-bit game text): valid UTF-8 is shown
// as such, anything else byte for byte.
inline QString ForDisplay(const std::string& s) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString q = utf8.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    if (utf8.hasError()) q = Q(s);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

}  // namespace kerb::ui
