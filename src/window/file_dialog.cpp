#include "window/file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QRegularExpression>

GraphFileDialog::GraphFileDialog(QWidget *parent, QFileDialog::AcceptMode mode,
                                 const QString &title, const QStringList &filters)
    : QObject(parent), m_parent(parent), m_mode(mode), m_title(title), m_filters(filters) {}

QFileDialog *GraphFileDialog::dialog() {
    if (m_dialog)
        return m_dialog;
    m_dialog = new QFileDialog(m_parent, m_title);
    m_dialog->setAcceptMode(m_mode);
    // A name that does not exist is accepted: opening it then reports "File not found".
    m_dialog->setFileMode(QFileDialog::AnyFile);
    // An existing file is replaced without a question.
    m_dialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_dialog->setNameFilters(m_filters);
    m_dialog->setDefaultSuffix(DefaultExt);
    connect(m_dialog, &QFileDialog::filterSelected, this, &GraphFileDialog::followFilter);
    // The name field's completion list is a window of its own that outlives an accepted dialog
    // and would take the next keys meant for the main window: it goes with the dialog.
    connect(m_dialog, &QDialog::finished, this, [this] {
        for (QCompleter *completer : m_dialog->findChildren<QCompleter *>()) {
            if (QAbstractItemView *popup = completer->popup(); popup && popup->isVisible())
                popup->hide();
        }
    });
    return m_dialog;
}

// A name typed without an extension gets the one of the chosen file type ("*.*" leaves the
// default).
void GraphFileDialog::followFilter(const QString &filter) {
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9]+)\))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    dialog()->setDefaultSuffix(match.hasMatch() ? match.captured(1) : DefaultExt);
}

QString GraphFileDialog::folder() const {
    return FileName.isEmpty() ? m_folder : QFileInfo(FileName).absolutePath();
}

bool GraphFileDialog::execute() {
    QFileDialog *shown = dialog();
    const int index = FilterIndex >= 1 && FilterIndex <= m_filters.size() ? FilterIndex : 1;
    shown->selectNameFilter(m_filters[index - 1]);
    followFilter(m_filters[index - 1]);
    if (!FileName.isEmpty()) {
        shown->setDirectory(QFileInfo(FileName).absolutePath());
        shown->selectFile(QFileInfo(FileName).fileName());
    } else if (!m_folder.isEmpty()) {
        shown->setDirectory(m_folder);
    }
    if (shown->exec() != QDialog::Accepted || shown->selectedFiles().isEmpty()) {
        m_folder = shown->directory().absolutePath();
        return false;
    }
    FileName = shown->selectedFiles().constFirst();
    m_folder = QFileInfo(FileName).absolutePath();
    FilterIndex = static_cast<int>(m_filters.indexOf(shown->selectedNameFilter())) + 1;
    if (FilterIndex < 1)
        FilterIndex = 1;
    return true;
}
