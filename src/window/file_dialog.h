#pragma once
// An open or save dialog that keeps, between its uses, the file name and the file type last chosen
// in it. The commands read FileName and FilterIndex after acceptance, so tests set the two and call
// the commands' accept handlers without showing the dialog.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class GraphFileDialog : public QObject {
    Q_OBJECT
public:
    // `filters` are the file types in the order the dialog numbers them from 1.
    GraphFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QString &title, const QStringList &filters);

    // Shows the dialog at the last name and type; true when the user accepted, with both updated.
    bool execute();

    QString FileName;
    int FilterIndex = 1;
    const QString DefaultExt = QStringLiteral("grf");

    QFileDialog *dialog() const { return m_dialog; }

private:
    void followFilter(const QString &filter);

    QFileDialog *m_dialog;
    QStringList m_filters;
};
