#include <qt/base/guithemes.h>

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace GUIUtil {

namespace {
const char* const DEFAULT_THEME = "light";
} // namespace

QString getThemeName()
{
    const QString theme = QSettings().value("theme", "").toString();
    return theme.isEmpty() ? QString(DEFAULT_THEME) : theme;
}

QString loadThemeStyleSheet()
{
    QSettings settings;
    QString theme = settings.value("theme", "").toString();
    if (theme.isEmpty()) {
        theme = DEFAULT_THEME;
        settings.setValue("theme", theme);
    }
    QFile file(":/css/" + theme);
    if (!file.open(QFile::ReadOnly)) return QString();
    // Latin-1 up to the first zero byte: a sheet is plain ASCII, a stray zero must not reach the parser.
    const QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

QString themedResource(const QString& folder, const QString& name, const QString& theme)
{
    const QString path = ":/" + folder + "/" + theme + "/" + name;
    if (QFile::exists(path)) return path;
    return ":/" + folder + "/" + DEFAULT_THEME + "/" + name;
}

QStringList styledThemeNames()
{
    QStringList names;
    for (const char* theme : {"light", "light-hires", "divizede", "vrkblue"}) {
        if (QFile::exists(QString(":/css/") + theme)) names << theme;
    }
    return names;
}

} // namespace GUIUtil
