#include "window/file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QRegularExpression>

GraphFileDialog::GraphFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QString &title,
                                 const QStringList &filters)
    : QObject(parent), m_dialog(new QFileDialog(parent, title)), m_filters(filters)
{
    m_dialog->setAcceptMode(mode);
    // A name that does not exist is accepted: opening it then reports "File not found".
    m_dialog->setFileMode(QFileDialog::AnyFile);
    // An existing file is replaced without a question.
    m_dialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_dialog->setNameFilters(filters);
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
}

// A name typed without an extension gets the one of the chosen file type ("*.*" leaves the default).
void GraphFileDialog::followFilter(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9]+)\))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    m_dialog->setDefaultSuffix(match.hasMatch() ? match.captured(1) : DefaultExt);
}

bool GraphFileDialog::execute()
{
    const int index = FilterIndex >= 1 && FilterIndex <= m_filters.size() ? FilterIndex : 1;
    m_dialog->selectNameFilter(m_filters[index - 1]);
    followFilter(m_filters[index - 1]);
    if (!FileName.isEmpty()) {
        m_dialog->setDirectory(QFileInfo(FileName).absolutePath());
        m_dialog->selectFile(QFileInfo(FileName).fileName());
    }
    if (m_dialog->exec() != QDialog::Accepted || m_dialog->selectedFiles().isEmpty())
        return false;
    FileName = m_dialog->selectedFiles().constFirst();
    FilterIndex = static_cast<int>(m_filters.indexOf(m_dialog->selectedNameFilter())) + 1;
    if (FilterIndex < 1)
        FilterIndex = 1;
    return true;
}
