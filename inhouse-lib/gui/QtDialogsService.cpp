#include "inhouse/QtDialogsService.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QStyle>

namespace inhouse {

namespace {

int runningDialogs = 0;

// exec() with the dialog counted as running for as long as its loop is.
int RunCounted(QDialog& dialog) {
    ++runningDialogs;
    const int result = dialog.exec();
    --runningDialogs;
    return result;
}

QPointer<QWidget> mainWindow;

// A box belongs to the window it was opened from; with none active (a file dialog has
// just closed, the main and card windows are tool windows) to the main window, so no box
// is ever a window of its own that the program could end with.
QWidget* Owner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return mainWindow.data();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Icons and type names from what the folder listing already knows (a stat), never from
// the file's content: Qt's own provider sniffs content, and reading a device, proc or
// sys file (/proc/kmsg) blocks, freezing the dialog. The icons are made on the GUI
// thread; the dialog's listing thread only copies them.
class StatOnlyIconProvider : public QAbstractFileIconProvider {
public:
    StatOnlyIconProvider() {
        QFileIconProvider standard;
        folder_ = standard.icon(QAbstractFileIconProvider::Folder);
        file_ = standard.icon(QAbstractFileIconProvider::File);
        drive_ = standard.icon(QAbstractFileIconProvider::Drive);
    }
    QIcon icon(IconType type) const override { return type == Folder ? folder_ : type == Drive ? drive_ : file_; }
    QIcon icon(const QFileInfo& info) const override { return info.isRoot() ? drive_ : info.isDir() ? folder_ : file_; }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Drive");
        if (info.isDir()) return QStringLiteral("Folder");
        if (!info.isFile()) return QStringLiteral("Special File");
        return info.suffix().isEmpty() ? QStringLiteral("File") : info.suffix().toUpper() + QStringLiteral(" File");
    }

private:
    QIcon folder_, file_, drive_;
};

QFileDialog* MakeFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    auto* dialog =
        new QFileDialog(Owner(), Q(request.title), Q(request.initialDirectory), Q(QtFilterFromPairs(request.filter)));
    dialog->setObjectName(mode == QFileDialog::AcceptOpen ? "OpenDialog" : "SaveDialog");
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setDefaultSuffix(Q(request.defaultExtension));
    // The widget dialog (a desktop's own may sniff content), with the provider above.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    auto* icons = new StatOnlyIconProvider;
    dialog->setIconProvider(icons);
    if (!request.presetName.empty()) dialog->selectFile(Q(request.presetName));
    return dialog;
}

bool RunFileDialog(QFileDialog* dialog, std::string& path) {
    bool ok = RunCounted(*dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    if (ok) path = dialog->selectedFiles().front().toStdString();
    auto* icons = dialog->iconProvider();
    delete dialog;
    delete icons;
    return ok;
}

}  // namespace

int RunningDialogs() { return runningDialogs; }

void SetDialogsOwner(QWidget* window) { mainWindow = window; }

std::string QtFilterFromPairs(const std::string& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        QString patterns = QString(pattern).replace(';', ' ');
        entries << (description.contains("(" + pattern + ")") ? description : description + " (" + patterns + ")");
    }
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) entries << parts.back();
    return entries.join(";;").toStdString();
}

int WidthForTitle(const QString& title, const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    // Window menu icon and close, maximise, minimise buttons with the frame's padding.
    const int decorations = 4 * QFontMetrics(font).height() + 40;
    return QFontMetrics(bold).horizontalAdvance(title) + decorations;
}

DialogResult QtDialogsService::Message(const std::string& text, const std::string& caption, DialogButtons buttons,
                                       DialogIcon icon) {
    QMessageBox box(Owner());
    box.setObjectName("MessageBox");
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    switch (icon) {
    case DialogIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case DialogIcon::Information: box.setIcon(QMessageBox::Information); break;
    case DialogIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case DialogIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case DialogIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case DialogButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case DialogButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case DialogButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (RunCounted(box)) {
    case QMessageBox::Ok: return DialogResult::Ok;
    case QMessageBox::Yes: return DialogResult::Yes;
    case QMessageBox::No: return DialogResult::No;
    default: return buttons == DialogButtons::Ok ? DialogResult::Ok : DialogResult::Cancel;
    }
}

std::string QtDialogsService::Input(const std::string& caption, const std::string& prompt,
                                    const std::string& defaultText) {
    QInputDialog box(Owner());
    box.setObjectName("InputBox");
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(Q(caption));
    box.setLabelText(Q(prompt));
    box.setTextValue(Q(defaultText));
    // The layout sets the dialog's minimum size when it is shown, so the width is the
    // label's: give the label the room instead.
    box.ensurePolished();
    const int wanted = WidthForTitle(box.windowTitle(), box.font());
    if (auto* label = box.findChild<QLabel*>())
        label->setMinimumWidth(wanted - 2 * box.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    if (RunCounted(box) != QDialog::Accepted) return defaultText;
    return box.textValue().toStdString();
}

bool QtDialogsService::OpenFile(const FileDialogRequest& request, std::string& path) {
    return RunFileDialog(MakeFileDialog(request, QFileDialog::AcceptOpen), path);
}

bool QtDialogsService::SaveFile(const FileDialogRequest& request, std::string& path) {
    return RunFileDialog(MakeFileDialog(request, QFileDialog::AcceptSave), path);
}

}  // namespace inhouse
