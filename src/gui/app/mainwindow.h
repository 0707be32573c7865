#pragma once

#include <QMainWindow>

namespace kiro::gui {

// The main window: hosts the page tree, the customer list and the pages.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace kiro::gui
