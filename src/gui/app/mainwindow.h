#pragma once

#include <QMainWindow>

namespace kiro::gui {

// The main window: hosts the page tree, the customer list and the pages.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
};

} // namespace kiro::gui
