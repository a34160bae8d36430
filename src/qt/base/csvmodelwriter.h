#ifndef VESK_QT_CSVMODELWRITER_H
#define VESK_QT_CSVMODELWRITER_H

#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;

/**
 * Writes chosen columns of a model to a comma-separated file: UTF-8, LF line ends, every field
 * quoted. Text that a spreadsheet would run as a formula gets a leading apostrophe.
 */
class CSVModelWriter : public QObject
{
    Q_OBJECT

public:
    explicit CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    /** Not owned; it must outlive write(). */
    void setModel(const QAbstractItemModel* model);
    void addColumn(const QString& title, int column, int role = Qt::EditRole);

    /** Replaces the file; false when it could not be opened or written, with the reason in errorString(). */
    bool write();
    QString errorString() const { return error; }

private:
    struct Column {
        QString title;
        int column;
        int role;
    };

    QString filename;
    QString error;
    const QAbstractItemModel* model;
    QList<Column> columns;
};

#endif // VESK_QT_CSVMODELWRITER_H
