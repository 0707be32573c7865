#pragma once
// Helpers for the offscreen tests of the editing pages. Header-only; include
// from tests/gui only (it uses widgets).
//   test::StartImage(DeviceKiroI, "1.00");           // fresh defaults
//   OutputsPage page(DeviceKiroI); test::ShowPage(page);
//   test::ClickCell(page.grid(), row, column);       // a real mouse click
//   test::TypeInCell(page.grid(), row, column, "12"); // opens the editor, types, Enter
//   test::GrabPage("outputs", type, QSize(1000, 680), factory);  // PNG in /tmp/kiro-pages

#include "core/model/image.h"
#include "gui/toolkit/adaptform.h"
#include "gui/pages/delegates.h"
#include "testpaths.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include <functional>

namespace kiro::test {

inline void StartImage(int type, const char *firmware)
{
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = quint8(type);
    ClienteCorrente.Rel_firmware = firmware;
    ResetImage();
    ConteggioCondizioni = CountConditions(ImmagineCorrente);
}

inline void ShowPage(QWidget &page, QSize size = QSize(786, 620))
{
    page.resize(size);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

inline QPoint CellCentre(gui::PageGrid *grid, int row, int column)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    return grid->visualRect(index).center();
}

// A mouse that moves over the cell and clicks it.
inline void ClickCell(gui::PageGrid *grid, int row, int column)
{
    const QPoint p = CellCentre(grid, row, column);
    QTest::mouseMove(grid->viewport(), p + QPoint(1, 1));   // a move to the same spot is no move
    QTest::mouseMove(grid->viewport(), p);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
}

// Down arrow in the grid, then a click with no mouse movement between: the
// click only follows keyboard navigation and must toggle nothing.
inline void ArrowThenClick(gui::PageGrid *grid, int row, int column)
{
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(std::max(0, row - 1), column));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, row, column));
}

// Opens the cell's editor, replaces its text by typing, and presses Enter.
inline void TypeInCell(gui::PageGrid *grid, int row, int column, const QString &text)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    grid->edit(index);
    auto *editor = grid->viewport()->findChild<QLineEdit *>();
    QVERIFY2(editor, "no editor opened");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QString ModelName(int type)
{
    return type == DeviceKiroA ? QStringLiteral("kiroa") : type == DeviceKiroI ? QStringLiteral("kiroi") : QStringLiteral("kirog");
}

// Rows type x window size for a grab test.
inline void AddGrabRows(const QList<int> &types = {DeviceKiroA, DeviceKiroI, DeviceKiroG})
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("size");
    for (int t : types) {
        for (QSize s : {QSize(1000, 680), QSize(1366, 768)}) {
            const QString name = ModelName(t) + QStringLiteral(" %1x%2").arg(s.width()).arg(s.height());
            QTest::newRow(qPrintable(name)) << t << s;
        }
    }
}

// Shows the page as the main window hosts it at a window size (the page
// tree beside it, the menu above, the font rule of the screen) and saves a
// grab to /tmp/kiro-pages/<name>-<model>-<w>x<h>.png. No grid may need a
// horizontal scroll bar.
inline void GrabPage(const QString &name, int type, QSize window,
                     const std::function<QWidget *(QWidget *host)> &factory)
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tree = new QLabel(QStringLiteral("(page tree)"), &host);
    tree->setFixedWidth(214);
    tree->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(tree);
    QWidget *page = factory(&host);
    layout->addWidget(page, 1);
    gui::AdaptFormToScreen(page, 800, 600, window);
    host.resize(window.width(), window.height() - 50);   // the menu bar and the frame
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QApplication::processEvents();
    const auto grids = page->findChildren<gui::PageGrid *>();
    for (gui::PageGrid *g : grids) {
        if (g->isVisible())
            QVERIFY2(!g->horizontalScrollBar()->isVisible(), qPrintable(name + QStringLiteral(": a grid does not fit")));
    }
    QDir().mkpath(QStringLiteral("/tmp/kiro-pages"));
    const QString file = QStringLiteral("/tmp/kiro-pages/%1-%2-%3x%4.png")
                             .arg(name, ModelName(type)).arg(window.width()).arg(window.height());
    QVERIFY(host.grab().save(file));
}

} // namespace kiro::test
