// The main window's view: the text tools, the unsaved views it keeps (the
// previous views, the recovery file on closing) and those it offers at start.
#include "app/qt/main_window.h"

#include "app/listing_tools.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/listing_view.h"
#include "app/qt/plain_text.h"
#include "app/qt/whole_number_box.h"
#include "app/view_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>

namespace capdecode {
namespace {

FullLineOf FullLinesOf(const ListingView* view) {
    return [view](std::string_view shown) { return view->FullLineOf(shown); };
}

}  // namespace

bool MainWindow::KeepPreviousView() {
    if (!editor_->HasUnsavedEdits() || editor_->Utf8Text().empty()) return true;
    try {
        auto kept = std::make_unique<HeldRecovery>("vorher");
        kept->Write(shownFileName_, editor_->Utf8Text(), FullLinesOf(editor_));
        previousViews_.push_back(std::move(kept));
    } catch (const std::exception& e) {
        ReportFailure("Die ungesicherte Ansicht kann nicht aufbewahrt werden und bleibt stehen: " +
                      SystemText(FailureText(e)));
        return false;
    }
    ShowPreviousViews();
    return true;
}

void MainWindow::ShowPreviousViews() {
    restorePrevious_->setVisible(!previousViews_.empty());
    restorePrevious_->setToolTip(
        previousViews_.size() == 1
            ? QString("Die ungesicherte Ansicht, die die letzte Dekodierung ersetzt hat")
            : QString("Die letzte von %1 ungesicherten Ansichten, die Dekodierungen ersetzt haben")
                  .arg(previousViews_.size()));
}

void MainWindow::ShowRecoveredView(const RecoveredView& view) {
    editor_->LoadUnsavedText(PrepareViewUtf8(view.utf8));
    shownFileName_ = view.shownFileName;
    ShowShownFileName();
    editor_->setFocus();
}

void MainWindow::RestorePreviousView() {
    if (previousViews_.empty()) return;
    try {
        const RecoveredView view = previousViews_.back()->Read();
        std::unique_ptr<HeldRecovery> restored = std::move(previousViews_.back());
        previousViews_.pop_back();
        // The text shown now takes its place, if it is unsaved too.
        if (!KeepPreviousView()) {
            previousViews_.push_back(std::move(restored));
            return;
        }
        restored->Remove();
        ShowRecoveredView(view);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    ShowPreviousViews();
}

bool MainWindow::KeepUnsavedView() {
    try {
        if (editor_->HasUnsavedEdits() && !editor_->Utf8Text().empty()) {
            closedView_.Write(shownFileName_, editor_->Utf8Text(), FullLinesOf(editor_));
        } else {
            closedView_.Remove();
        }
    } catch (const std::exception& e) {
        ReportFailure("Die ungesicherte Ansicht kann nicht aufbewahrt werden: " + SystemText(FailureText(e)));
        return false;
    }
    return true;
}

void MainWindow::OfferNextRecovery() {
    while (!offeredRecoveries_.empty()) {
        try {
            const RecoveredView view = ReadRecoveryHead(offeredRecoveries_.front());
            const QString when = QDateTime::fromSecsSinceEpoch(view.writtenAt).toString("dd.MM.yyyy HH:mm");
            const QString name = view.shownFileName.empty() ? QString("ohne Datei") : DisplayPath(view.shownFileName);
            recoveryText_->setText(QString("Ungesicherte Ansicht vom %1 (%2)").arg(when, name));
            recoveryText_->setToolTip(PlainToolTip(recoveryText_->text()));
            recoveryOffer_->show();
            return;
        } catch (const std::exception&) {
            offeredRecoveries_.erase(offeredRecoveries_.begin());  // gone meanwhile
        }
    }
    recoveryOffer_->hide();
}

void MainWindow::TakeOfferedRecovery(bool restore) {
    if (offeredRecoveries_.empty()) return;
    const std::string file = offeredRecoveries_.front();
    offeredRecoveries_.erase(offeredRecoveries_.begin());
    if (restore) {
        try {
            const RecoveredView view = ReadRecovery(file);
            if (KeepPreviousView()) {
                ShowRecoveredView(view);
                RemoveRecovery(file);
            }
        } catch (const std::exception& e) {
            ReportFailure(e);
        }
    } else {
        RemoveRecovery(file);
    }
    OfferNextRecovery();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close request while a run repaints the window is honoured after the run.
    if (runDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    // The window goes at once and asks nothing; unsaved work is kept after.
    hide();
    if (!KeepUnsavedView()) {
        show();  // not lost: the view stays open
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::AnnotateDrive() {
    ApplyTool(DriveAnnotationTool(session_.settings.DriveLegend), "Antrieb/Filter");
}

void MainWindow::ClearView() {
    // One undo step, and unsaved work is kept as the previous view as well.
    if (KeepPreviousView()) editor_->ClearAsEdit();
    editor_->setFocus();  // for what is typed next
}

void MainWindow::ShiftLinesWithText() {
    editor_->SwitchToPlainText();
    const QString search = searchText_->text();
    // Such a character reaches the tool as "?", which would match other lines.
    if (FirstUnstorableIdx(search.toStdString()) != std::string::npos) {
        ReportFailure(QString("Shift Text: der Suchtext enth\u00E4lt Zeichen, die eine Liste nicht halten kann; "
                              "nichts ge\u00E4ndert"));
        return;
    }
    // No line holds a line end: said, as nothing else would show why nothing moved.
    if (search.contains('\n') || search.contains('\r')) {
        statusBar()->showMessage("Suchtext enth\u00E4lt ein Zeilenende: keine Zeile verschoben", 10000);
        return;
    }
    ApplyTool(ShiftTextTool(ToCp1252(search), shiftBlanks_->WholeNumber()), "Shift Text");
}

void MainWindow::CopySelectionToSearchText() {
    searchText_->setText(QString::fromStdString(editor_->SelectedUtf8()));
}

void MainWindow::AnnotateDoors() {
    editor_->SwitchToPlainText();
    ApplyTool(DoorStatesTool(), "PORT-C3/TUEREN");
}

void MainWindow::ApplyTool(const LineTool& tool, const char* name) {
    // A tool edits every line, also those "Nur diese Zeilen" hides.
    if (editor_->LinesHidden()) {
        statusBar()->showMessage(
            QString("%1: die Liste zeigt nur einige Zeilen; erst \u201EAlle Zeilen\u201C w\u00E4hlen").arg(name), 10000);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BeginLongRun();
    try {
        editor_->ApplyTool(tool, [this, name](int percent) {
            ShowRunProgress(QString("%1 \u2026 %2 %").arg(name).arg(percent));
        });
    } catch (const std::exception& e) {
        EndLongRun();
        QApplication::restoreOverrideCursor();
        ReportFailure(e);  // the view is as it was
        editor_->setFocus();
        return;
    }
    EndLongRun();
    QApplication::restoreOverrideCursor();
    // So that Ctrl+Z takes the step back at once, not the button clicked.
    editor_->setFocus();
}

}  // namespace capdecode
