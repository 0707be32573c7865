#pragma once
// Process-wide settings, folders, product names, shared flags and the small
// string and bit helpers every subsystem uses.

#include "core/base/paths.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>

class QSettings;

namespace kiro {

// ---- Settings ("Communication" and "Miscellaneous") ----------------------
struct SettingsValues {
    // Communication
    int LocalPort = 1;          // COM port number (1 = COM1)
    QString LocalPortName;      // the port's name; any name the system offers ("/dev/ttyUSB0", "COM7")
    int PauseLocal = 50;        // "Pause Local": read, used by nothing
    bool FastTransfers = false; // Load and Send end each exchange on the module's answer
    bool VerifySend = false;    // read the configuration back after a Send (fast transfers always do)
    // Miscellaneous
    QString Language = QStringLiteral("English");
    QString HelpDefault = QStringLiteral("English");
    QString DataPath;           // resolved at load: "<program folder>/Data" for the default
    QString MapPath;
    // The shared archive: a "postgresql://" URL; empty keeps the SQLite
    // archive in DataPath. Written by the archive settings (group 1) without
    // its password, which the keyring keeps (or ~/.pgpass, PGPASSWORD).
    QString ArchiveUrl;
    int ArchiveHistoryKeep = 20;   // configuration versions kept per customer
    bool CompareAfterLoad = true;  // after a Load, list what the module holds otherwise than the archive
    QString InstallerName;         // printed on the configuration sheet
    int TipoCentrale = 21;
    int TimeOut = 100;          // base delay unit in ms
    QString Firmware = QStringLiteral("1.00");
    bool Show1 = true;
    bool Show2 = true;
    int Show3 = -1;
};

extern SettingsValues Settings;

// The port in use is fixed at start-up; choosing a port in the port dialog
// changes only the saved value (Settings.LocalPort / LocalPortName).
extern QString PortInUse;

// Default port name for a saved port number: "COMn" on Windows, "/dev/ttyUSB<n-1>" elsewhere.
QString DefaultPortName(int localPort);
// The port name the saved values stand for.
QString SavedPortName(const SettingsValues &s);

// Opens the settings store: the registry key "Software\Kiro" on Windows, an
// INI file for organisation "Kiro" elsewhere. Tests redirect it with
// SetSettingsFile.
void SetSettingsFile(const QString &iniPath);   // empty: the platform default
QSettings *OpenSettingsStore();                 // caller owns the object

// Reads every value with its rules, derives the folders and loads branding.
// Language texts are loaded by the caller (LoadLanguageFile).
void LoadSettings(const QString &programFolder);
void LoadSettings(QSettings &store, const QString &programFolder, const QStringList &uiLanguages);
// Writes one group: 0 language, 1 paths and the archive, 2 panels, 3 port, 4 device type/firmware/time-out,
// 5 the installer's name.
void SaveSettings(int group);
void SaveSettings(QSettings &store, int group);

// ---- Folders ---------------------------------------------------------------
struct Folders {
    QString Program;          // the current directory at start-up
    QString Language;         // Program/LANGUAGE/
    QString Bitmap;           // Program/BITMAP/
    QString Help;             // Program/HELP/
    QString ProductData;      // DataPath/KIRO (OEM: DataPath/MW4260)
};
extern Folders Folder;
void DeriveFolders(const QString &programFolder);

// ---- Edition and product names ----------------------------------------------
#ifdef KIRO_OEM_EDITION
constexpr bool OemEdition = true;
#else
constexpr bool OemEdition = false;
#endif

QString ApplicationTitle();                 // "KIRO" (OEM: "MW4260")
extern std::array<QString, 53> ProductNames;
extern std::array<QString, 53> EditionProductNames;
// The display name of a device type as the windows show it (edition aware).
QString ProductName(int tipoCentrale);
void SetEditionTitle(bool oem);

struct BrandingTexts {
    QString Logo, LogoSoft, AddressWeb, Modem, Firm, Cennetsw;
};
extern BrandingTexts Branding;
// Reads programFolder/PERSONAL.INI; see BrandingCheckValue for its check.
void LoadBranding(const QString &programFolder);
// The 8-bit check value a branding file's "Password" must hold.
int BrandingCheckValue(const std::array<QString, 53> &names, const QString &logo,
                       const QString &firm, const QString &modem);
// The key of PERSONAL.INI that names row `row` of ProductNames (empty: no key).
QString BrandingKeyForRow(int row);

// ---- Shared flags (read by worker threads) -----------------------------------
struct SharedFlags {
    std::atomic<bool> DeviceBusy{false};
    std::atomic<bool> ProgressActive{false};
    std::atomic<bool> ModuleOnline{false};
    std::atomic<bool> CancelRequested{false};
    std::atomic<bool> IdentifyModule{true};
    std::atomic<bool> ShuttingDown{false};
    std::atomic<bool> MonitorRunning{false};
    void reset();
};
extern SharedFlags Flags;

// ---- Helpers ---------------------------------------------------------------
// JoinPath: core/base/paths.h.
QString TrimBlanks(const QString &s);
QString PadLeft(const QString &s, int width, QChar ch);
QString PadRight(const QString &s, int width, QChar ch);
QString StripMenuChars(const QString &s);
int LastPos(const QString &s, QChar ch);

template <typename T> constexpr T SetBit(T v, int n, bool on)
{
    return on ? T(v | (T(1) << n)) : T(v & ~(T(1) << n));
}
template <typename T> constexpr T ClearBit(T v, int n) { return T(v & ~(T(1) << n)); }
template <typename T> constexpr bool TestBit(T v, int n) { return (v >> n) & 1; }

// Compares the current customer's firmware release with x (1.00, 1.09, 1.10, 1.19, 2.10).
bool FirmwareAtLeast(double x);
bool FirmwareAtLeast(const QString &release, double x);
// KIRO-A firmware family: 10 for 1.00..1.09, 11 for 1.10..1.19, 0 otherwise.
int FirmwareFamily(const QString &release);

} // namespace kiro
