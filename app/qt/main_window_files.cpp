// The main window's files: the file list, decoding a capture, showing and
// saving a listing, the file dialogs, and files dropped onto the listing.
#include "app/qt/main_window.h"

#include "app/capture_files.h"
#include "app/decode_run.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/listing_view.h"
#include "app/qt/plain_text.h"
#include "app/view_model.h"
#include "env/capture_reader.h"
#include "env/environment.h"
#include "env/full_path.h"
#include "env/output_file.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>

#include <algorithm>
#include <filesystem>

namespace capdecode {
namespace {

constexpr const char* kCaptureFilter = "QEl-Capture(CAP) (*.CAP *.cap *.Cap)";
constexpr const char* kListingFilter = "Listen (*.lst *.txt)";

MainWindow::FileChoice StandardOpenDialog(QWidget* parent, const QString& folder, const QString& proposed,
                                               bool listing) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    // Linux matches file names with case; the controller's captures come as
    // .CAP and .cap, saved listings as .LST and .lst.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilters({kCaptureFilter, kListingFilter});
    dialog.selectNameFilter(listing ? kListingFilter : kCaptureFilter);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {dialog.selectedFiles().front(), dialog.selectedNameFilter() == kListingFilter};
}

QString StandardSaveDialog(QWidget* parent, const QString& title, const QString& proposed) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter("Listen (*.lst)");
    dialog.setDefaultSuffix("LST");
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool StandardLossySaveQuestion(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, "Sichern", message, QMessageBox::Save | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);  // it names a file
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Save;
}

int StandardLineNumberQuestion(QWidget* parent, int current, int last) {
    bool ok = false;
    last = std::max(last, 1);  // an empty view still has its one empty line
    const int line = QInputDialog::getInt(parent, "Gehe zu Zeile", QString("Zeile (1 bis %1):").arg(last), current, 1,
                                          last, 1, &ok);
    return ok ? line : 0;
}

}  // namespace

void MainWindow::UseStandardDialogs() {
    chooseFileToOpen_ = [this](const QString& folder, const QString& proposed, bool listing) {
        return StandardOpenDialog(this, folder, proposed, listing);
    };
    chooseSaveFile_ = [this](const QString& title, const QString& proposed) { return StandardSaveDialog(this, title, proposed); };
    confirmLossySave_ = [this](const QString& message) { return StandardLossySaveQuestion(this, message); };
    askLineNumber_ = [this](int current, int last) { return StandardLineNumberQuestion(this, current, last); };
}

void MainWindow::ShowTextFile(const std::string& name) {
    // Unsaved work is kept before anything replaces it.
    if (!KeepPreviousView()) return;
    editor_->clear();
    BeginLongRun();
    try {
        editor_->LoadFile(name);
    } catch (...) {
        EndLongRun();
        throw;
    }
    EndLongRun();
    editor_->setFocus();
    shownFileName_ = name;
    ShowShownFileName();
}

void MainWindow::ShowShownFileName() {
    statusPanels_[2]->setText("   " + DisplayPath(shownFileName_));
    statusPanels_[2]->setToolTip(PlainToolTip(DisplayPath(shownFileName_)));  // whole where the panel shortens it
}

void MainWindow::RunDecode() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BeginLongRun();
    DecodeRunOptions options = AnnotatedRunOptions(session_, false, false);
    options.progress = [this](size_t lines) { ShowRunProgress(QString("Dekodiere \u2026 %1 Zeilen").arg(lines)); };
    options.files = FileKinds::PlainOnly;  // a FIFO would hold the window
    try {
        capdecode::RunDecode(captureFileName_, options, [this](const std::string& listing) { ShowTextFile(listing); });
        EndLongRun();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        EndLongRun();
        QApplication::restoreOverrideCursor();
        ReportFailure(e);
    }
    ShowWarnings();  // a decoder file that turned unreadable
}

void MainWindow::PointFileListAt(const std::string& folder) {
    const std::string full = FullPath(folder);
    const std::vector<std::string> names = ListCaptureFiles(full);
    fileListFolder_ = full;
    const QSignalBlocker quiet(fileList_);
    fileList_->clear();
    for (const std::string& name : names) {
        auto* item = new QListWidgetItem(DisplayPath(name), fileList_);
        item->setData(Qt::UserRole, QByteArray::fromStdString(name));  // the name shown may not be the file's
        // A name wider than the narrow list is read in full from its tooltip.
        item->setToolTip(PlainToolTip(item->text()));
    }
}

void MainWindow::DecodeListedFile(QListWidgetItem* item) {
    if (item == nullptr) return;
    captureFileName_ = FullPathFrom(fileListFolder_, item->data(Qt::UserRole).toByteArray().toStdString());
    setWindowTitle(DisplayPath(captureFileName_));
    RunDecode();
}

void MainWindow::DecodeChosenFile(const std::string& fileName) {
    std::string capture;
    try {
        capture = FullPath(fileName);
        PointFileListAt(FolderPart(capture));
    } catch (const std::exception& e) {
        if (capture.empty() || !FileExists(capture)) {
            ReportFailure(e);
            return;
        }
        // A folder that may be entered but not listed still gives its files.
        fileList_->clear();
        fileListFolder_ = FolderPart(capture);
        AddWarning(std::string("Warnung: Dateiliste nicht lesbar: ") + e.what());
    }
    captureFileName_ = capture;
    RunDecode();
}

void MainWindow::ChooseAndDecode() {
    OpenChosenFile(false);
}

void MainWindow::ChooseListingToShow() {
    OpenChosenFile(true);
}

void MainWindow::OpenChosenFile(bool listing) {
    const FileChoice chosen =
        chooseFileToOpen_(DisplayPath(GetDataDir()), listing ? lastChosenListing_ : lastChosenCapture_, listing);
    if (chosen.file.isEmpty()) return;
    (chosen.listing ? lastChosenListing_ : lastChosenCapture_) = QFileInfo(chosen.file).fileName();
    if (chosen.listing) {
        ShowChosenListing(LocalPath(chosen.file));
    } else {
        DecodeChosenFile(LocalPath(chosen.file));
    }
}

void MainWindow::ShowChosenListing(const std::string& fileName) {
    try {
        ShowTextFile(FullPath(fileName));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void MainWindow::SaveListing() {
    // The next keys go on into the listing, as after a tool.
    const auto backToListing = qScopeGuard([this] { editor_->setFocus(); });
    const QString shown = DisplayPath(shownFileName_);
    const QString chosen = chooseSaveFile_(shown, shown);
    if (chosen.isEmpty()) return;
    // The name shown may not be the file's own bytes (not UTF-8).
    const std::string target = chosen == shown ? shownFileName_ : LocalPath(chosen);
    // The listing's copy of a big view may not fit in memory.
    try {
        editor_->SwitchToPlainText();
        Unstorable unstorable;
        const std::string bytes = editor_->SavedBytes(&unstorable);
        if (unstorable.count > 0) {
            const QString message =
                unstorable.count == 1
                    ? QString("1 Zeichen kann in der Datei (Windows-1252) nicht gespeichert werden und w\u00FCrde als "
                              "\"?\" gesichert, in Zeile %1, Spalte %2.\n\nTrotzdem sichern?")
                          .arg(unstorable.line.Value())
                          .arg(unstorable.column)
                    : QString("%1 Zeichen k\u00F6nnen in der Datei (Windows-1252) nicht gespeichert werden und w\u00FCrden "
                              "als \"?\" gesichert, das erste in Zeile %2, Spalte %3.\n\nTrotzdem sichern?")
                          .arg(unstorable.count)
                          .arg(unstorable.line.Value())
                          .arg(unstorable.column);
            if (!confirmLossySave_(message)) return;
        }
        // A load that failed leaves the view empty and the name of the file
        // shown before: saving then would empty that file.
        std::error_code ignored;
        if (bytes.empty() && std::filesystem::file_size(target, ignored) > 0 && !ignored) {
            if (!confirmLossySave_(QString("Die Ansicht ist leer: %1 w\u00FCrde geleert.\n\nTrotzdem sichern?").arg(chosen))) return;
        }
        ReplaceFileAtomically(target, bytes);
        editor_->MarkSaved();
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void MainWindow::ShowSettingsFile() {
    try {
        ShowTextFile(SettingsFileName);
    } catch (const std::exception&) {
        // Viewing commands ignore their failures.
    }
}

void MainWindow::ShowDecoderFile() {
    try {
        ShowTextFile(DecoderFileToShow(session_));
    } catch (const std::exception&) {
        // Viewing commands ignore their failures.
    }
}

// A key that moves the selection decodes the newly selected file; focus
// alone, which may set a current entry, does not.
bool MainWindow::FileListKeyPressed(QEvent* event) {
    QListWidgetItem* before = fileList_->currentItem();
    static_cast<QObject*>(fileList_)->event(event);
    QListWidgetItem* after = fileList_->currentItem();
    if (after != nullptr && after != before) DecodeListedFile(after);
    return true;
}

// Only the left button selects, and it selects the entry pressed: a drag,
// a release elsewhere or Ctrl would leave an entry selected that was not
// decoded.
bool MainWindow::FileListMouseEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return true;
        const QPoint at = mouse->position().toPoint();
        if (event->type() != QEvent::MouseButtonRelease) listPressedAt_ = at;
        // Below the entries a press would only take the selection away.
        if (fileList_->itemAt(listPressedAt_) == nullptr) return true;
        const QPoint to = event->type() == QEvent::MouseButtonRelease ? listPressedAt_ : at;
        if (mouse->modifiers() == Qt::NoModifier && fileList_->itemAt(to) == fileList_->itemAt(at)) return false;
        QMouseEvent plain(event->type(), to, fileList_->viewport()->mapToGlobal(to), mouse->button(), mouse->buttons(),
                          Qt::NoModifier);
        QCoreApplication::sendEvent(fileList_->viewport(), &plain);
        return true;
    }
    case QEvent::MouseMove:
        return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

// A capture file dropped onto the listing decodes like a "Dekode" choice.
bool MainWindow::ListingDragEvent(QEvent* event) {
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    // A run repainting the window still gets drops (X11 does not count
    // them as user input): a second run, or text dropped into the view,
    // would cut into the one going.
    if (runDepth_ > 0) {
        drop->ignore();
        return true;
    }
    const QList<QUrl> urls = drop->mimeData()->urls();
    // The path's own bytes: a name that is not UTF-8 comes percent-encoded.
    std::string path;
    if (urls.size() == 1 && urls.front().isLocalFile()) {
        path = QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1()).toStdString();
    }
    // Text dragged within the view is the view's.
    if (!drop->mimeData()->hasUrls()) return false;
    // A file is taken only as a copy: after a move a file manager deletes
    // it. A capture is decoded, any other file (a saved listing) shown.
    if (path.empty() || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() != QEvent::Drop) return true;
    if (IsCaptureName(path)) {
        DecodeChosenFile(path);
    } else {
        ShowChosenListing(path);
    }
    return true;
}

}  // namespace capdecode
