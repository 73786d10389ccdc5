#pragma once
// An open or save dialog that keeps, between its uses, the file name and the file type last chosen
// in it. The commands read FileName and FilterIndex after acceptance, so tests set the two and call
// the commands' accept handlers without showing the dialog. The dialog window itself is created at
// its first use: it lists its folder as soon as it exists, which would otherwise run inside the
// event processing of the first build.

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class GraphFileDialog : public QObject {
    Q_OBJECT
public:
    // `filters` are the file types in the order the dialog numbers them from 1.
    GraphFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QString &title,
                    const QStringList &filters);

    // Shows the dialog at the last name and type; true when the user accepted, with both updated.
    bool execute();

    QString FileName;
    int FilterIndex = 1;
    const QString DefaultExt = QStringLiteral("grf");

    // The folder last used in the dialog (of the file accepted, or listed when it was cancelled);
    // shown at the next use while no file name is held. Empty before the first use.
    QString folder() const;
    void setFolder(const QString &folder) { m_folder = folder; }

    // The dialog window, created by the first call.
    QFileDialog *dialog();
    bool dialogCreated() const { return m_dialog != nullptr; }

private:
    void followFilter(const QString &filter);

    QWidget *m_parent;
    QFileDialog::AcceptMode m_mode;
    QString m_title;
    QStringList m_filters;
    QPointer<QFileDialog> m_dialog;
    QString m_folder;
};
