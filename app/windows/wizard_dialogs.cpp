/*
 * Asks the setup wizard's two modal questions with Qt, an OK/Cancel message box and a file-open
 * dialog. Both run through exec() and hand back a plain bool or CP932 string, converted with the
 * qt_text helpers.
 */
#include "app/windows/wizard_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/windows/qt_text.h"
#include "foundation/text_catalogue.h"

// Marked with TrKey so the catalogue knows it; it is translated by Tr only when the dialog is
// built.
const char* const kWizardFileFilter = TrKey("サーバーアプリケーション (*)");

bool AskOkCancelBox(QWidget* parent, const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, ToQString(title), ToDisplayText(text),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Enter accepts, matching the OK the wizard expects.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::string ChooseServerProgram(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("wizardFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(ToQString(Tr(kWizardFileFilter)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancel and an accepted dialog with no selection both give "".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return FromQString(dialog.selectedFiles().constFirst());
}
