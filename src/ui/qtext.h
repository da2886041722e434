#pragma once
// Game and tool texts are 8-bit bytes; the window shows them through Latin-1,
// which maps every byte to one character and back without loss.
#include <QString>
#include <string>

namespace kerb::ui {

inline QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) {
    QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
// Message texts use CR LF between lines; boxes show plain line breaks.
inline QString ForDisplay(const std::string& s) {
    QString q = Q(s);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}
// Twips to pixels at 96 DPI.
constexpr int Px(int twips) { return twips / 15; }

}  // namespace kerb::ui
