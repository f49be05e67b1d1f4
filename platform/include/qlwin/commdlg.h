// Common dialogs (file open and save, colour, print and page setup) and
// printing through a device context (StartDocA ... EndDocA). Pages drawn on
// a printer DC are kept as images and handed to Qt print support: to the
// chosen printer, or to a PDF file when there is no printer (or when
// DOCINFOA.lpszOutput names one).
#pragma once
#include "qlwin/types.h"
#include "qlwin/window.h"
#include "qlwin/gdi.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPPAGESETUPHOOK)(HWND, UINT, WPARAM, LPARAM);

// ---- File dialogs ---------------------------------------------------------
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLESIZING 0x00800000u

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;        // pairs "description\0pattern;pattern\0", ending with "\0"
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;        // 1-based
    LPSTR lpstrFile;           // initial name in, chosen path out
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME;
typedef LPOPENFILENAMEA LPOPENFILENAME;

// CommDlgExtendedError answers.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_MEMALLOCFAILURE 0x0009
#define FNERR_BUFFERTOOSMALL 0x3003
#define FNERR_INVALIDFILENAME 0x3002
#define PDERR_NODEFAULTPRN 0x1008

// ---- Colour ---------------------------------------------------------------
#define CC_RGBINIT 0x00000001u
#define CC_FULLOPEN 0x00000002u
#define CC_PREVENTFULLOPEN 0x00000004u
#define CC_SHOWHELP 0x00000008u
#define CC_ENABLEHOOK 0x00000010u
#define CC_SOLIDCOLOR 0x00000080u
#define CC_ANYCOLOR 0x00000100u
struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 entries
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
typedef CHOOSECOLORA* LPCHOOSECOLORA;
typedef CHOOSECOLORA CHOOSECOLOR;

// ---- Print and page setup -------------------------------------------------
#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_NOWARNING 0x00000080u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNIC 0x00000200u
#define PD_RETURNDEFAULT 0x00000400u
#define PD_SHOWHELP 0x00000800u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_DISABLEPRINTTOFILE 0x00080000u
#define PD_HIDEPRINTTOFILE 0x00100000u

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_COPIES 0x00000100u
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
// The device mode a print dialog hands back (in a global block).
struct DEVMODEA {
    char dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    char dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};
typedef DEVMODEA* LPDEVMODEA;
typedef DEVMODEA DEVMODE;
// Device names: offsets into the block after the structure.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPPRINTHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
typedef PRINTDLGA* LPPRINTDLGA;
typedef PRINTDLGA PRINTDLG;

#define PSD_DEFAULTMINMARGINS 0x00000000u
#define PSD_MINMARGINS 0x00000001u
#define PSD_MARGINS 0x00000002u
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004u
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008u
#define PSD_RETURNDEFAULT 0x00000400u
struct PAGESETUPDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPAGESETUPHOOK lpfnPageSetupHook;
    LPPAGESETUPHOOK lpfnPagePaintHook;
    LPCSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
typedef PAGESETUPDLGA* LPPAGESETUPDLGA;

// ---- Printing through a DC ------------------------------------------------
struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;    // a PDF file to write instead of the printer
    LPCSTR lpszDatatype;
    DWORD fwType;
};
typedef DOCINFOA* LPDOCINFOA;
typedef DOCINFOA DOCINFO;
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)
typedef BOOL(CALLBACK* ABORTPROC)(HDC, int);
// GetDeviceCaps of a printer DC.
#define DT_RASPRINTER 2
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

// The printer a DC is made for: its name (empty: the default printer, or
// a PDF file when none exists), orientation, paper and resolution.
struct QlPrinterSetup {
    char device[CCHDEVICENAME];
    int orientation;   // DMORIENT_*
    int paper;         // DMPAPER_*
    int dpi;
    char output[1024];  // PDF file, or empty
};

// ---- The print spooler -----------------------------------------------------
// The system's printers (through Qt print support); when there is none, one
// printer named QL_PDF_PRINTER stands in and prints into a PDF file.
#define QL_PDF_PRINTER "PDF"
#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#define PRINTER_ALL_ACCESS 0x000F000Cu
#define PRINTER_ACCESS_USE 0x00000008u
#define DM_IN_BUFFER 8
#define DM_OUT_BUFFER 2
#define DM_IN_PROMPT 4
struct PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    DEVMODEA* pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
typedef PRINTER_INFO_2A* LPPRINTER_INFO_2A;
struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    DEVMODEA* pDevMode;
    DWORD DesiredAccess;
};

// Scripted answers for tests: a handler that fills the structure and
// returns TRUE (chosen) or FALSE (cancelled). `kind` is 0 open, 1 save,
// 2 colour, 3 print, 4 page setup.
typedef BOOL (*QlCommonDialogHandler)(int kind, void* structure, void* context);

extern "C" {
QLAPI BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
QLAPI BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
QLAPI short GetFileTitleA(LPCSTR file, LPSTR title, WORD size);
QLAPI BOOL ChooseColorA(LPCHOOSECOLORA cc);
QLAPI BOOL PrintDlgA(LPPRINTDLGA pd);
QLAPI BOOL PageSetupDlgA(LPPAGESETUPDLGA psd);
QLAPI DWORD CommDlgExtendedError(void);
QLAPI void QlSetCommonDialogHandler(QlCommonDialogHandler handler, void* context);

// A printer DC. `driver` "WINSPOOL" or null, `device` a printer name (null
// or "" the default one), `mode` may be null.
QLAPI HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode);
QLAPI HDC QlCreatePrinterDC(const QlPrinterSetup* setup);
QLAPI int StartDocA(HDC dc, const DOCINFOA* info);
QLAPI int StartPage(HDC dc);
QLAPI int EndPage(HDC dc);
QLAPI int EndDocA(HDC dc);
QLAPI int AbortDoc(HDC dc);
QLAPI int SetAbortProc(HDC dc, ABORTPROC proc);
// The names of the printers the system knows (one per row); 0 when none.
QLAPI int QlEnumPrinters(char (*names)[CCHDEVICENAME], int max);

// Levels 1 and 2; the strings and device modes follow the records in `buffer`.
QLAPI BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                         LPDWORD returned);
QLAPI BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD size);
QLAPI BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
QLAPI BOOL ClosePrinter(HANDLE printer);
QLAPI BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// Level 2 with command 0: keeps the record's device mode (orientation, paper) for the printer's DCs.
QLAPI BOOL SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
QLAPI LONG DocumentPropertiesA(HWND owner, HANDLE printer, LPSTR device, DEVMODEA* out, DEVMODEA* in, DWORD mode);
QLAPI BOOL PrinterProperties(HWND owner, HANDLE printer);
}

#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define ChooseColor ChooseColorA
#define PrintDlg PrintDlgA
#define PageSetupDlg PageSetupDlgA
#define StartDoc StartDocA
#define EndDoc EndDocA
#define CreateDC CreateDCA
