#include "qtsettings/qtsettingsstore.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>

namespace kerb {

namespace {
// Both settings hold folders: stored as the system spells file names, so the
// store shows them readably and they come back byte for byte.
QString Q8(const std::string& s) { return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size()))); }
std::string S8(const QString& s) {
    QByteArray b = QFile::encodeName(s);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
}  // namespace

std::string QtSettingsStore::Read(const std::string& app, const std::string& section, const std::string& key,
                                  const std::string& def) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, Q8(app), Q8(app));
    store.beginGroup(Q8(section));
    QVariant v = store.value(Q8(key));
    return v.isValid() ? S8(v.toString()) : def;
}

void QtSettingsStore::Write(const std::string& app, const std::string& section, const std::string& key,
                            const std::string& value) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, Q8(app), Q8(app));
    store.beginGroup(Q8(section));
    store.setValue(Q8(key), Q8(value));
    store.sync();
}

}  // namespace kerb
