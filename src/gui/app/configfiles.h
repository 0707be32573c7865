#pragma once
// Configuration files in the main window: File > Open configuration...,
// Save configuration as..., the list of recent files (kept in the settings)
// and a configuration file dropped on the window. The file is the one
// kiro-cli reads and writes (core/model/configfile.h), written atomically.
//
// Opening replaces the customer and the image as loading an archived
// customer does (MainWindow::CustomerLoaded): another device type switches
// language file, tree and LCD monitor. The file is read and checked before
// anything is asked or changed, so a file that cannot be read leaves the
// image as it was and says why (the path and the field).
//
//     auto *files = new ConfigFileCommands(window, fileMenu, beforeAction);
//     files->OpenFile(path);        // also what a drop and a recent entry do
//     files->SaveFileAs(path);

#include "core/model/image.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QKeyEvent;
class QMenu;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

namespace kiro::gui {

class MainWindow;

// The recent configuration files, newest first (at most RecentFilesMax).
inline constexpr int RecentFilesMax = 8;
QStringList RecentConfigurationFiles();
void RememberConfigurationFile(const QString &path);
void ForgetConfigurationFile(const QString &path);

class ConfigFileCommands : public QObject
{
    Q_OBJECT
public:
    // Adds the commands to fileMenu before the action `before` and watches
    // the window for dropped files.
    ConfigFileCommands(MainWindow *window, QMenu *fileMenu, QAction *before);

    // Open: read the file, ask about unsaved changes, replace customer and
    // image. True when the file's configuration is shown.
    bool OpenFile(const QString &path);
    // Save as: the current page stores its edits, then customer and image
    // are written. True when written.
    bool SaveFileAs(const QString &path);

    void onOpenClicked();
    void onSaveAsClicked();

    // The file shown, empty when the configuration came from elsewhere.
    QString currentFile() const { return m_currentFile; }
    void forgetCurrentFile() { m_currentFile.clear(); }

    void ApplyTexts();
    QAction *openAction() const { return m_open; }
    QAction *saveAsAction() const { return m_saveAs; }
    QMenu *recentMenu() const { return m_recent; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillRecentMenu();
    bool confirmReplace();
    QString droppedFile(const QMimeData *mime) const;

    MainWindow *m_window;
    QAction *m_open = nullptr;
    QAction *m_saveAs = nullptr;
    QMenu *m_recent = nullptr;
    QString m_currentFile;
};

// Alt+T on the page tree toggles a mark on the selected node (a small flag
// drawn over the node's picture).
class TreeMarks : public QObject
{
    Q_OBJECT
public:
    explicit TreeMarks(QTreeWidget *tree);
    static bool isMarked(const QTreeWidgetItem *item);
    void tvPanelKeyDown(QKeyEvent *event, bool *handled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *m_tree;
};

// Pictures of the tool bar, drawn here (no files needed).
QIcon ToolbarIcon(const QString &name);   // "open", "save", "load", "send"

// Gives every menu item and menu title without an accelerator one: the
// first letter not yet taken in its menu. Language files may lack the "&".
// menuOrBar: a menu bar or a menu (its submenus too).
void AssignMnemonics(QWidget *menuOrBar);

} // namespace kiro::gui
