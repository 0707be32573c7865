#include "core/app/settings.h"
#include "core/app/settingsfile.h"

#include "core/app/programfolder.h"
#include "core/base/boundedread.h"
#include "core/base/cp1252.h"
#include "core/app/lang.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <memory>

namespace kiro {

SettingsValues Settings;
QString PortInUse;
Folders Folder;
std::array<QString, 53> ProductNames;
std::array<QString, 53> EditionProductNames;
BrandingTexts Branding;
SharedFlags Flags;

namespace {

QString g_settingsFile;
QString g_settingsProblem;
QString g_applicationTitle = QStringLiteral("KIRO");

const QString kComm = QStringLiteral("Communication");
const QString kMisc = QStringLiteral("Miscellaneous");

QChar sep() { return QDir::separator(); }

// Rows of the maker's panel range beside this family, with the branding key
// that renames each. Rows 0..12 except 6 enter the branding check.
struct PanelRow {
    int row;
    const char *key;
    const char *name;
};
constexpr PanelRow kPanelRows[] = {
    {0, "CP4", "CP-4"},     {1, "CP8", "CP-8"},     {2, "CP16", "CP-16"},
    {3, "CP32", "CP-32"},   {4, "CP64", "CP-64"},   {5, "CPR4", "CPR-4"},
    {6, "CPR8", "CPR-8"},   {7, "CPR16", "CPR-16"}, {8, "CPX8", "CPX-8"},
    {9, "CPX16", "CPX-16"}, {10, "CPX32", "CPX-32"}, {11, "VX4", "VX-4"},
    {12, "VX8", "VX-8"},    {13, "VX16", "VX-16"},  {14, "TC1", "TC-1"},
    {15, "TC2", "TC-2"},    {16, "DL1", "DL-1"},    {17, "DL2", "DL-2"},
    {18, "RB1", "RB-1"},    {20, "RB2", "RB-2"},    {23, "KP1", "KP-1"},
};

const QString kDefaultModem = QStringLiteral("GSM-TX modem");
const QString kDefaultFirm = QStringLiteral("Velmora Security srl");
const QString kDefaultCennetsw = QStringLiteral("KIRO configuration software");

void builtInNames()
{
    ProductNames.fill(QString());
    for (const auto &r : kPanelRows)
        ProductNames[size_t(r.row)] = QString::fromLatin1(r.name);
    ProductNames[21] = QStringLiteral("KIRO-A");
    ProductNames[22] = QStringLiteral("KIRO-I");
    ProductNames[19] = QStringLiteral("KIRO-G");
}

} // namespace

void SharedFlags::reset()
{
    DeviceBusy = false;
    ProgressActive = false;
    ModuleOnline = false;
    CancelRequested = false;
    IdentifyModule = true;
    ShuttingDown = false;
    MonitorRunning = false;
}

QString DefaultPortName(int localPort)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(localPort);
#else
    return QStringLiteral("/dev/ttyUSB%1").arg(std::max(0, localPort - 1));
#endif
}

QString SavedPortName(const SettingsValues &s)
{
    return s.LocalPortName.isEmpty() ? DefaultPortName(s.LocalPort) : s.LocalPortName;
}

void SetSettingsFile(const QString &iniPath) { g_settingsFile = iniPath; }

QString SettingsFilePath()
{
    if (!g_settingsFile.isEmpty())
        return g_settingsFile;
#ifdef Q_OS_WIN
    return {};
#else
    // ~/.config/Kiro/Kiro.conf (below $XDG_CONFIG_HOME when it is set), the
    // file QSettings' native format uses for organisation and program "Kiro".
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QStringLiteral("Kiro/Kiro.conf"));
#endif
}

QSettings *OpenSettingsStore()
{
    g_settingsProblem.clear();
    const QString path = SettingsFilePath();
#ifdef Q_OS_WIN
    if (path.isEmpty())
        return new QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kiro"), QSettings::NativeFormat);
#endif
    QString error;
    if (!FileWithinLimit(path, MaxSmallFileSize, LangLine(6400, "settings file"), &error)) {
        g_settingsProblem = error + LangLine(6401, "; the settings keep their defaults and are not saved");
        return nullptr;
    }
    return new QSettings(path, QSettings::IniFormat);
}

QString SettingsFileProblem()
{
    return g_settingsProblem;
}

void DeriveFolders(const QString &programFolder)
{
    Folder.Program = programFolder;
    Folder.Language = JoinPath(programFolder, QStringLiteral("LANGUAGE")) + sep();
    Folder.Bitmap = JoinPath(programFolder, QStringLiteral("BITMAP")) + sep();
    Folder.Help = JoinPath(programFolder, QStringLiteral("HELP")) + sep();
    Folder.ProductData = JoinPath(Settings.DataPath, OemEdition ? QStringLiteral("MW4260") : QStringLiteral("KIRO"));
}

void LoadSettings(const QString &programFolder)
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    if (!store) {
        // The defaults: an empty store in a folder that goes away at once.
        QTemporaryDir scratch;
        QSettings empty(scratch.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        LoadSettings(empty, programFolder, QLocale::system().uiLanguages());
        return;
    }
    LoadSettings(*store, programFolder, QLocale::system().uiLanguages());
}

void LoadSettings(QSettings &store, const QString &programFolder, const QStringList &uiLanguages)
{
    SettingsValues s;
    store.beginGroup(kComm);
    s.LocalPort = store.value(QStringLiteral("LocalPort"), 1).toInt();
    s.LocalPortName = store.value(QStringLiteral("LocalPortName"), QString()).toString().trimmed();
    s.PauseLocal = store.value(QStringLiteral("Pause Local"), 50).toInt();
    s.FastTransfers = store.value(QStringLiteral("FastTransfers"), false).toBool();
    s.VerifySend = store.value(QStringLiteral("VerifySend"), true).toBool();
    store.endGroup();

    store.beginGroup(kMisc);
    s.Language = store.value(QStringLiteral("Language"), QStringLiteral("English")).toString();
    s.HelpDefault = store.value(QStringLiteral("HelpDefault"), QStringLiteral("English")).toString();
    s.DataPath = store.value(QStringLiteral("DataPath"), QStringLiteral(".\\DATA")).toString();
    s.MapPath = store.value(QStringLiteral("MapPath"), QStringLiteral(".\\")).toString();
    s.ArchiveUrl = store.value(QStringLiteral("ArchiveUrl"), QString()).toString().trimmed();
    s.ArchiveHistoryKeep = store.value(QStringLiteral("ArchiveHistoryKeep"), 20).toInt();
    s.CompareAfterLoad = store.value(QStringLiteral("CompareAfterLoad"), true).toBool();
    s.InstallerName = store.value(QStringLiteral("InstallerName"), QString()).toString().trimmed();
    s.TipoCentrale = quint8(store.value(QStringLiteral("TipoCentrale"), 21).toInt());
    s.TimeOut = store.value(QStringLiteral("TimeOut"), 100).toInt();
    s.Firmware = store.value(QStringLiteral("Firmware"), QStringLiteral("1.00")).toString().left(16);
    s.Show1 = store.value(QStringLiteral("Show1"), true).toBool();
    s.Show2 = store.value(QStringLiteral("Show2"), true).toBool();
    s.Show3 = store.value(QStringLiteral("Show3"), -1).toInt();
    const QString languageAgain = store.value(QStringLiteral("Language"), QString()).toString();
    store.endGroup();

    if (s.TipoCentrale == 22)
        s.Firmware = QStringLiteral("1.00");
    if (s.DataPath == QStringLiteral(".\\DATA"))
        s.DataPath = DefaultDataFolder(programFolder, QCoreApplication::instance()
                                                          ? QCoreApplication::applicationDirPath() : QString());
    if (s.TimeOut <= 0)
        s.TimeOut = 100;
    if (s.ArchiveHistoryKeep < 1)
        s.ArchiveHistoryKeep = 20;

    Settings = s;
    DeriveFolders(programFolder);

    // An absent language takes the system's UI language when a folder of
    // that name exists; a language naming no folder falls back to English.
    // A language whose pack has not been unpacked yet counts as present: the
    // start-up check unpacks it.
    auto hasFolder = [](const QString &name) {
        return !name.isEmpty()
            && (QFileInfo(JoinPath(Folder.Language, name)).isDir()
                || QFileInfo::exists(Folder.Language + name + QStringLiteral(".CMP")));
    };
    if (TrimBlanks(languageAgain).isEmpty()) {
        QString chosen = QStringLiteral("English");
        for (const QString &tag : uiLanguages) {
            QString name = QLocale(tag).nativeLanguageName();
            const QString english = QLocale::languageToString(QLocale(tag).language());
            for (const QString &candidate : {name, english}) {
                QString c = candidate.left(40);
                const int paren = c.indexOf(QLatin1Char('('));
                if (paren >= 0)
                    c = c.left(paren);
                c = TrimBlanks(c);
                if (!c.isEmpty())
                    c[0] = c[0].toUpper();
                if (hasFolder(c)) {
                    chosen = c;
                    break;
                }
            }
            break;   // only the user's default language counts
        }
        Settings.Language = chosen;
    } else if (!hasFolder(Settings.Language)) {
        Settings.Language = QStringLiteral("English");
    }

    PortInUse = SavedPortName(Settings);
    LoadBranding(programFolder);
}

void SaveSettings(int group)
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    if (store)
        SaveSettings(*store, group);
}

void SaveSettings(QSettings &store, int group)
{
    switch (group) {
    case 0:
        store.beginGroup(kMisc);
        store.setValue(QStringLiteral("Language"), Settings.Language);
        store.setValue(QStringLiteral("HelpDefault"), Settings.HelpDefault);
        store.endGroup();
        break;
    case 1:
        store.beginGroup(kMisc);
        store.setValue(QStringLiteral("DataPath"), Settings.DataPath);
        store.setValue(QStringLiteral("MapPath"), Settings.MapPath);
        store.setValue(QStringLiteral("ArchiveUrl"), Settings.ArchiveUrl);
        store.endGroup();
        break;
    case 2:
        store.beginGroup(kMisc);
        store.setValue(QStringLiteral("Show1"), Settings.Show1);
        store.setValue(QStringLiteral("Show2"), Settings.Show2);
        store.setValue(QStringLiteral("Show3"), Settings.Show3);
        store.setValue(QStringLiteral("CompareAfterLoad"), Settings.CompareAfterLoad);
        store.endGroup();
        break;
    case 3:
        store.beginGroup(kComm);
        store.setValue(QStringLiteral("LocalPort"), Settings.LocalPort);
        store.setValue(QStringLiteral("LocalPortName"), Settings.LocalPortName);
        store.setValue(QStringLiteral("FastTransfers"), Settings.FastTransfers);
        store.setValue(QStringLiteral("VerifySend"), Settings.VerifySend);
        store.endGroup();
        break;
    case 4:
        store.beginGroup(kMisc);
        store.setValue(QStringLiteral("TipoCentrale"), Settings.TipoCentrale);
        store.setValue(QStringLiteral("Firmware"), Settings.Firmware);
        store.setValue(QStringLiteral("TimeOut"), Settings.TimeOut);
        store.endGroup();
        break;
    case 5:
        store.beginGroup(kMisc);
        store.setValue(QStringLiteral("InstallerName"), Settings.InstallerName);
        store.endGroup();
        break;
    default:
        return;
    }
    store.sync();
}

QString ApplicationTitle() { return g_applicationTitle; }

void SetEditionTitle(bool oem)
{
    g_applicationTitle = QStringLiteral("KIRO");
    EditionProductNames.fill(QString());
    if (oem) {
        g_applicationTitle = QStringLiteral("MW4260");
        EditionProductNames[21] = QStringLiteral("MW4260-A");
        EditionProductNames[22] = QStringLiteral("MW4260-I");
    }
}

QString ProductName(int tipoCentrale)
{
    if (tipoCentrale < 0 || tipoCentrale >= int(ProductNames.size()))
        return QString();
    if (OemEdition)
        return EditionProductNames[size_t(tipoCentrale)];
    return ProductNames[size_t(tipoCentrale)];
}

QString BrandingKeyForRow(int row)
{
    if (row == 21 || row == 22)
        return QStringLiteral("KIRO");
    for (const auto &r : kPanelRows) {
        if (r.row == row)
            return QString::fromLatin1(r.key);
    }
    return QString();
}

// The check value: a CRC-8 (polynomial 0x07, initial value 0x5A) over the
// Windows-1252 bytes of the display names of rows 0..12 except 6, then of
// "Logo", "Firm" and "Modem", each text followed by a 0 byte.
int BrandingCheckValue(const std::array<QString, 53> &names, const QString &logo,
                       const QString &firm, const QString &modem)
{
    quint8 crc = 0x5A;
    auto feed = [&crc](const QString &text) {
        QByteArray bytes = EncodeCp1252Lossy(text);
        bytes.append('\0');
        for (char c : bytes) {
            crc ^= quint8(c);
            for (int i = 0; i < 8; ++i)
                crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x07) : quint8(crc << 1);
        }
    };
    for (int row = 0; row <= 12; ++row) {
        if (row != 6)
            feed(names[size_t(row)]);
    }
    feed(logo);
    feed(firm);
    feed(modem);
    return crc;
}

namespace {

// PERSONAL.INI is a Windows INI file: 8-bit text, section and key names
// compared without case, a value is the whole rest of its line (commas and
// all). Returns the keys of `section` in upper case, or false when the file
// cannot be read.
bool readIniSection(const QString &path, const QString &section, QHash<QString, QString> *values)
{
    QByteArray all;
    if (!ReadFileLimited(path, MaxSmallFileSize, LangLine(6402, "branding file"), &all, nullptr))
        return false;
    bool inSection = false;
    for (QByteArray raw : all.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = DecodeCp1252(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            inSection = close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        if (!values->contains(key))
            values->insert(key, line.mid(eq + 1).trimmed());
    }
    return true;
}

} // namespace

void LoadBranding(const QString &programFolder)
{
    builtInNames();
    Branding = BrandingTexts{};
    Branding.Modem = kDefaultModem;
    Branding.Firm = kDefaultFirm;
    Branding.Cennetsw = kDefaultCennetsw;

    const QString path = JoinPath(programFolder, QStringLiteral("PERSONAL.INI"));
    QHash<QString, QString> ini;
    if (!QFileInfo(path).isFile() || !readIniSection(path, QStringLiteral("Personal"), &ini))
        return;
    auto value = [&ini](const char *key, const QString &fallback = QString()) {
        return ini.value(QString::fromLatin1(key).toUpper(), fallback);
    };
    BrandingTexts b;
    b.Logo = value("Logo");
    b.LogoSoft = value("LogoSoft");
    b.AddressWeb = value("AddressWeb");
    b.Modem = value("Modem", kDefaultModem);
    b.Firm = value("Firm", kDefaultFirm);
    b.Cennetsw = value("Cennetsw", kDefaultCennetsw);
    std::array<QString, 53> names;
    for (const auto &r : kPanelRows)
        names[size_t(r.row)] = value(r.key);
    names[21] = value("KIRO");
    names[22] = value("KIRO");
    bool ok = false;
    const int password = value("Password", QStringLiteral("-1")).toInt(&ok);

    if (!ok || password < 0 || password != BrandingCheckValue(names, b.Logo, b.Firm, b.Modem))
        return;   // rejected: the built-in names stay
    Branding = b;
    // The file has no key for KIRO-G: its built-in name is kept.
    names[19] = ProductNames[19];
    ProductNames = names;
}

QString TrimBlanks(const QString &s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && s[start] == QLatin1Char(' '))
        ++start;
    while (end > start && s[end - 1] == QLatin1Char(' '))
        --end;
    return s.mid(start, end - start);
}

QString PadLeft(const QString &s, int width, QChar ch)
{
    return s.size() >= width ? s : QString(width - s.size(), ch) + s;
}

QString PadRight(const QString &s, int width, QChar ch)
{
    return s.size() >= width ? s : s + QString(width - s.size(), ch);
}

QString StripMenuChars(const QString &s)
{
    QString out = s;
    out.remove(QLatin1Char('&'));
    out.remove(QLatin1Char('.'));
    return out;
}

int LastPos(const QString &s, QChar ch)
{
    return int(s.lastIndexOf(ch) + 1);
}

static int hundredths(const QString &release, bool *ok)
{
    const double v = TrimBlanks(release).toDouble(ok);
    return *ok ? int(std::lround(v * 100.0)) : 0;
}

bool FirmwareAtLeast(const QString &release, double x)
{
    bool ok = false;
    const int have = hundredths(release, &ok);
    return ok && have >= int(std::lround(x * 100.0));
}

int FirmwareFamily(const QString &release)
{
    bool ok = false;
    const int h = hundredths(release, &ok);
    if (!ok)
        return 0;
    if (h >= 100 && h <= 109)
        return 10;
    if (h >= 110 && h <= 119)
        return 11;
    return 0;
}

} // namespace kiro
