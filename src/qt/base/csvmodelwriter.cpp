#include <qt/base/csvmodelwriter.h>
#include <qt/base/guiutil.h>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QVariant>

namespace {

bool IsNumberType(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

/** A signed decimal such as an amount column's "-1.50000000"; thin spaces may group its digits. */
bool IsNumberText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9][0-9\\x{2009}]*(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

/** A spreadsheet runs a cell that starts so as a formula: labels come from URIs and other users. */
bool StartsLikeFormula(const QString& text)
{
    if (text.isEmpty()) return false;
    const QChar first = text.at(0);
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

QString CellText(const QVariant& value)
{
    // Seconds as the format always had them, not the toolkit's milliseconds.
    if (value.type() == QVariant::DateTime) return value.toDateTime().toString(Qt::ISODate);
    const QString text = value.toString();
    if (IsNumberType(value) || IsNumberText(text) || !StartsLikeFormula(text)) return text;
    return QStringLiteral("'") + text;
}

void WriteField(QTextStream& out, const QString& text)
{
    QString escaped = text;
    escaped.replace('"', QStringLiteral("\"\""));
    out << '"' << escaped << '"';
}

} // namespace

CSVModelWriter::CSVModelWriter(const QString& filenameIn, QObject* parent)
    : QObject(parent), filename(filenameIn), model(nullptr)
{
}

void CSVModelWriter::setModel(const QAbstractItemModel* modelIn)
{
    model = modelIn;
}

void CSVModelWriter::addColumn(const QString& title, int column, int role)
{
    columns.append(Column{title, column, role});
}

bool CSVModelWriter::write()
{
    QFile file(filename);
    // Binary mode: LF on every platform, and the codec below, not the locale's, decides the bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The system's "No such file or directory" would not say which of the two is missing.
        error = GUIUtil::missingFolderText(filename);
        if (error.isEmpty()) error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out.setGenerateByteOrderMark(false);

    for (int i = 0; i < columns.size(); ++i) {
        if (i != 0) out << ',';
        WriteField(out, CellText(columns[i].title));
    }
    out << '\n';

    const int rows = model ? model->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i != 0) out << ',';
            WriteField(out, CellText(model->index(row, columns[i].column).data(columns[i].role)));
        }
        out << '\n';
    }
    out.flush();
    const bool ok = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    if (ok && file.error() == QFileDevice::NoError) return true;
    error = file.errorString();
    return false;
}
