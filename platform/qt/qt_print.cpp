// Printing through Qt print support: pages go to the chosen printer, or to
// a PDF file when there is no printer (or when the document names one).
// Also the Qt common dialogs: file open and save, colour, print.
#include "../src/dialog_print.h"
#include "qt_backend.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QImage>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

bool on_gui_thread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The papers the layer measures pages with (DMPAPER_*), as Qt's page sizes;
// any other size is A4.
QPageSize::PageSizeId page_size_of(int paper) {
    switch (paper) {
    case DMPAPER_LETTER: return QPageSize::Letter;
    case DMPAPER_LEGAL: return QPageSize::Legal;
    case DMPAPER_A3: return QPageSize::A3;
    case DMPAPER_A5: return QPageSize::A5;
    default: return QPageSize::A4;
    }
}

short paper_of(QPageSize::PageSizeId id) {
    switch (id) {
    case QPageSize::Letter: return DMPAPER_LETTER;
    case QPageSize::Legal: return DMPAPER_LEGAL;
    case QPageSize::A3: return DMPAPER_A3;
    case QPageSize::A5: return DMPAPER_A5;
    default: return DMPAPER_A4;
    }
}

struct Doc {
    std::unique_ptr<QPdfWriter> pdf;
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    QPagedPaintDevice* device() { return pdf ? static_cast<QPagedPaintDevice*>(pdf.get()) : printer.get(); }
};

void* print_begin(const QlPrinterSetup* setup, const char* name, int, int) {
    if (!QCoreApplication::instance()) return nullptr;
    auto doc = std::make_unique<Doc>();
    QPageSize size(page_size_of(setup->paper));
    QPageLayout::Orientation orient =
        setup->orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
    QString output = QString::fromUtf8(setup->output);
    bool have_printer = !QPrinterInfo::availablePrinterNames().isEmpty();
    bool pdf_printer = std::strcmp(setup->device, QL_PDF_PRINTER) == 0;
    if (output.isEmpty() && (!have_printer || pdf_printer)) {
        // No printer: a PDF file named after the document.
        // The documents folder when the user has one, else the home folder:
        // a folder that does not exist cannot take the file.
        QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (dir.isEmpty() || !QDir(dir).exists()) dir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        // Named after the document's file, without its folder and extension.
        QString base = QFileInfo(QString::fromUtf8(name)).completeBaseName();
        output = dir + "/" + (base.isEmpty() ? QStringLiteral("Quillet") : base) + ".pdf";
    }
    if (!output.isEmpty()) {
        doc->pdf = std::make_unique<QPdfWriter>(output);
        doc->pdf->setResolution(setup->dpi);
        doc->pdf->setPageLayout(QPageLayout(size, orient, QMarginsF(0, 0, 0, 0)));
        doc->pdf->setTitle(QString::fromUtf8(name));
    } else {
        doc->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (setup->device[0]) doc->printer->setPrinterName(QString::fromUtf8(setup->device));
        doc->printer->setFullPage(true);
        doc->printer->setPageLayout(QPageLayout(size, orient, QMarginsF(0, 0, 0, 0)));
        doc->printer->setDocName(QString::fromUtf8(name));
    }
    if (!doc->painter.begin(doc->device())) return nullptr;
    // The page image keeps its exact colours: no lossy (JPEG) compression.
    doc->painter.setRenderHint(QPainter::LosslessImageRendering);
    return doc.release();
}

bool print_page(void* d, const uint32_t* pixels, int width, int height, bool first) {
    auto* doc = static_cast<Doc*>(d);
    if (!first && !doc->device()->newPage()) return false;
    QImage img(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
    QRect target(0, 0, doc->device()->width(), doc->device()->height());
    doc->painter.drawImage(target, img);
    return true;
}

bool print_end(void* d, bool abort) {
    auto* doc = static_cast<Doc*>(d);
    bool ok = doc->painter.end();
    if (abort && doc->printer) doc->printer->abort();
    delete doc;
    return ok && !abort;
}

int printers(char (*names)[CCHDEVICENAME], int max) {
    QStringList all = QPrinterInfo::availablePrinterNames();
    int n = 0;
    for (const QString& p : all) {
        if (n >= max) break;
        QByteArray u = p.toUtf8();
        std::strncpy(names[n], u.constData(), CCHDEVICENAME - 1);
        names[n][CCHDEVICENAME - 1] = 0;
        ++n;
    }
    return names ? n : static_cast<int>(all.size());
}

const ql::PrintBackend g_print = {print_begin, print_page, print_end, printers};

// ---- Common dialogs ------------------------------------------------------------

QWidget* owner_widget(HWND) { return QApplication::activeWindow(); }

// "desc\0*.a;*.b\0...\0\0" as Qt filters "desc (*.a *.b)".
QStringList qt_filters(const char* f, std::vector<QString>* patterns) {
    QStringList out;
    for (int guard = 0; f && *f && guard < 256; ++guard) {
        QString desc = QString::fromUtf8(f);
        f += std::strlen(f) + 1;
        if (!*f) break;
        QString pat = QString::fromUtf8(f);
        f += std::strlen(f) + 1;
        // Windows matches patterns ignoring case: "PICTURE.BMP" is listed
        // under "*.bmp". Each pattern is followed by its upper-case form
        // (the first stays the one a save dialog takes its suffix from).
        QStringList parts;
        for (const QString& one : pat.split(';', Qt::SkipEmptyParts)) {
            parts << one;
            if (one.toUpper() != one) parts << one.toUpper();
        }
        QString spaced = parts.join(' ');
        out << desc + " (" + spaced + ")";
        patterns->push_back(pat);
    }
    return out;
}

// The detail view of Qt's own file dialog: the size, type and date
// columns as wide as what they show; the name column takes the rest.
void fit_detail_columns(QFileDialog* dlg) {
    for (QTreeView* tree : dlg->findChildren<QTreeView*>()) {
        QHeaderView* header = tree->header();
        if (!header) continue;
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

BOOL file_dialog(OPENFILENAMEA* ofn, bool save) {
    std::vector<QString> patterns;
    QStringList filters = qt_filters(ofn->lpstrFilter, &patterns);
    QFileDialog dlg(owner_widget(ofn->hwndOwner), QString::fromUtf8(ofn->lpstrTitle ? ofn->lpstrTitle : ""));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilters(filters);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    int index = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= static_cast<DWORD>(filters.size()) ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    if (!filters.isEmpty()) dlg.selectNameFilter(filters[index]);
    if (ofn->lpstrInitialDir) dlg.setDirectory(QString::fromUtf8(ofn->lpstrInitialDir));
    if (ofn->lpstrFile[0]) dlg.selectFile(QString::fromUtf8(ofn->lpstrFile));
    if (ofn->lpstrDefExt) dlg.setDefaultSuffix(QString::fromUtf8(ofn->lpstrDefExt));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(ofn->Flags & OFN_OVERWRITEPROMPT));
    fit_detail_columns(&dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return FALSE;
    QByteArray path = dlg.selectedFiles().first().toUtf8();
    if (static_cast<DWORD>(path.size()) + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, path.constData(), static_cast<size_t>(path.size()) + 1);
    // With the details hidden the dialog may name the filter by its
    // description alone.
    const QString chosen = dlg.selectedNameFilter();
    int chosen_index = filters.indexOf(chosen);
    for (int i = 0; chosen_index < 0 && i < filters.size(); ++i)
        if (filters[i].startsWith(chosen + " (")) chosen_index = i;
    ofn->nFilterIndex = static_cast<DWORD>(chosen_index + 1);
    const char* slash = std::strrchr(ofn->lpstrFile, '/');
    ofn->nFileOffset = static_cast<WORD>(slash ? slash - ofn->lpstrFile + 1 : 0);
    const char* dot = std::strrchr(ofn->lpstrFile + ofn->nFileOffset, '.');
    ofn->nFileExtension = static_cast<WORD>(dot ? dot - ofn->lpstrFile + 1 : 0);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) GetFileTitleA(ofn->lpstrFile, ofn->lpstrFileTitle, static_cast<WORD>(ofn->nMaxFileTitle));
    return TRUE;
}

BOOL colour_dialog(CHOOSECOLORA* cc) {
    QColor start = (cc->Flags & CC_RGBINIT) ? QColor(GetRValue(cc->rgbResult), GetGValue(cc->rgbResult), GetBValue(cc->rgbResult)) : Qt::white;
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) {
            COLORREF c = cc->lpCustColors[i];
            QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    QColor c = QColorDialog::getColor(start, owner_widget(cc->hwndOwner));
    if (!c.isValid()) return FALSE;
    cc->rgbResult = RGB(c.red(), c.green(), c.blue());
    // The custom colours the user set come back for the next call.
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) {
            QColor k = QColorDialog::customColor(i);
            cc->lpCustColors[i] = RGB(k.red(), k.green(), k.blue());
        }
    return TRUE;
}

// The caller's printer settings block, made or replaced when it is missing
// or too small to hold the settings; locked, or null.
DEVMODEA* lock_devmode(HGLOBAL* block) {
    if (*block && GlobalSize(*block) < sizeof(DEVMODEA)) {
        GlobalFree(*block);
        *block = nullptr;
    }
    if (!*block) *block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    return *block ? static_cast<DEVMODEA*>(GlobalLock(*block)) : nullptr;
}

BOOL print_dialog(PRINTDLGA* pd) {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) return TRUE;  // no printer: the PDF file
    QPrinter printer;
    QPrintDialog dlg(&printer, owner_widget(pd->hwndOwner));
    if (dlg.exec() != QDialog::Accepted) return FALSE;
    if (DEVMODEA* dm = lock_devmode(&pd->hDevMode)) {
        QByteArray name = printer.printerName().toUtf8();
        std::strncpy(dm->dmDeviceName, name.constData(), CCHDEVICENAME - 1);
        dm->dmSize = sizeof(DEVMODEA);
        dm->dmFields |= DM_ORIENTATION;
        dm->dmOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        GlobalUnlock(pd->hDevMode);
    }
    return TRUE;
}

// Page setup: paper, orientation and margins, in thousandths of an inch
// or hundredths of a millimetre as the caller asks (millimetres by default).
BOOL page_setup_dialog(PAGESETUPDLGA* psd) {
    bool inches = (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0;
    QPageLayout::Unit unit = inches ? QPageLayout::Inch : QPageLayout::Millimeter;
    double per_unit = inches ? 1000.0 : 100.0;
    QPrinter printer;
    if (QPrinterInfo::availablePrinterNames().isEmpty()) printer.setOutputFormat(QPrinter::PdfFormat);
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orient = QPageLayout::Portrait;
    if (psd->hDevMode && GlobalSize(psd->hDevMode) >= sizeof(DEVMODEA)) {
        if (auto* dm = static_cast<DEVMODEA*>(GlobalLock(psd->hDevMode))) {
            if (dm->dmFields & DM_PAPERSIZE) paper = page_size_of(dm->dmPaperSize);
            if ((dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) orient = QPageLayout::Landscape;
            GlobalUnlock(psd->hDevMode);
        }
    }
    QMarginsF margins(10, 10, 10, 10);
    if (inches) margins = QMarginsF(0.5, 0.5, 0.5, 0.5);
    if (psd->Flags & PSD_MARGINS)
        margins = QMarginsF(psd->rtMargin.left / per_unit, psd->rtMargin.top / per_unit, psd->rtMargin.right / per_unit,
                            psd->rtMargin.bottom / per_unit);
    printer.setPageLayout(QPageLayout(QPageSize(paper), orient, margins, unit));
    QPageSetupDialog dlg(&printer, owner_widget(psd->hwndOwner));
    if (dlg.exec() != QDialog::Accepted) return FALSE;
    QPageLayout layout = printer.pageLayout();
    QSizeF full = layout.fullRect(unit).size();
    QMarginsF m = layout.margins(unit);
    psd->ptPaperSize = POINT{static_cast<LONG>(full.width() * per_unit + 0.5), static_cast<LONG>(full.height() * per_unit + 0.5)};
    psd->rtMargin = RECT{static_cast<LONG>(m.left() * per_unit + 0.5), static_cast<LONG>(m.top() * per_unit + 0.5),
                         static_cast<LONG>(m.right() * per_unit + 0.5), static_cast<LONG>(m.bottom() * per_unit + 0.5)};
    if (DEVMODEA* dm = lock_devmode(&psd->hDevMode)) {
        dm->dmSize = sizeof(DEVMODEA);
        dm->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
        dm->dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        dm->dmPaperSize = paper_of(layout.pageSize().id());
        GlobalUnlock(psd->hDevMode);
    }
    return TRUE;
}

BOOL run_dialog(int kind, void* s) {
    if (!on_gui_thread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    switch (kind) {
    case 0: return file_dialog(static_cast<OPENFILENAMEA*>(s), false);
    case 1: return file_dialog(static_cast<OPENFILENAMEA*>(s), true);
    case 2: return colour_dialog(static_cast<CHOOSECOLORA*>(s));
    case 3: return print_dialog(static_cast<PRINTDLGA*>(s));
    case 4: return page_setup_dialog(static_cast<PAGESETUPDLGA*>(s));
    default: return FALSE;
    }
}

const ql::CommonDialogBackend g_dialogs = {run_dialog};

}  // namespace

void ql::qt::install_printing() {
    set_print_backend(&g_print);
    set_common_dialog_backend(&g_dialogs);
}
