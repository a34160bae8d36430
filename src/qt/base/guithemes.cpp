#include <qt/base/guithemes.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QSettings>
#include <QStringList>

namespace GUIUtil {

namespace {
const char* const DEFAULT_THEME = "light";
// The placeholder's share of the text colour: a light grey on the themes' white fields.
constexpr int PLACEHOLDER_ALPHA = 110;

/** Runs after the style sheet's polish, which is where the placeholder got the text's colour. */
class PlaceholderLightener : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::StyleChange && type != QEvent::PaletteChange && type != QEvent::Show) {
            return false;
        }
        // The message fields of the sign and verify pages are text edits with placeholders too.
        QWidget* edit = qobject_cast<QLineEdit*>(object);
        if (!edit) edit = qobject_cast<QPlainTextEdit*>(object);
        if (!edit) edit = qobject_cast<QTextEdit*>(object);
        if (!edit) return false;
        QPalette palette = edit->palette();
        bool changed = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QColor text = palette.color(group, QPalette::Text);
            if (palette.color(group, QPalette::PlaceholderText) != text) continue;
            text.setAlpha(PLACEHOLDER_ALPHA);
            palette.setColor(group, QPalette::PlaceholderText, text);
            changed = true;
        }
        if (changed) edit->setPalette(palette);
        return false;
    }
};
} // namespace

void lightenPlaceholderTexts()
{
    static QObject* lightener = nullptr;
    if (lightener || !qApp) return;
    lightener = new PlaceholderLightener(qApp);
    qApp->installEventFilter(lightener);
}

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
