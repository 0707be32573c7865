#pragma once
// The building blocks every editing page shares:
//  - RuleGridModel: a table model whose cells, clicks and edits are plain
//    functions of the page over the image (the rules live in core/pages);
//  - PageGrid: the QTableView that shows it, with the click guard (a click
//    that only follows arrow keys or the wheel toggles nothing; Space toggles
//    the current cell from the keyboard) and heading bands over columns;
//  - CellDelegate: check marks, polarity pictures, drop-down lists and text
//    cells held to their image field;
//  - FieldLineEdit: a line edit that takes only what its field can store and
//    says what a paste lost; FieldValidator, the same verdict for any edit.
//    Both hold a field to the limits the field description gives the
//    editors of a model (FieldForEditor: capacity, characters, range, and
//    what the module reported of its own capacities);
//  - AttachClamp: the numeric range guard of an edit;
//  - GridPage: a PageForm with a status line that shows the long hint of
//    the control under the mouse and the notices of the edits.

#include "gui/toolkit/pageform.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/pages/common.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>

#include <functional>

class QGroupBox;
class QLabel;

namespace kiro::gui {

struct GridCell {
    enum Kind { Label, Check, Polarity, Choice, Text, Unavailable };
    Kind kind = Label;
    bool on = false;             // Check: marked; Polarity: 1
    bool grey = false;           // Check/Text/Choice: drawn as not available, takes no click nor edit
    QString text;                // Label, Text
    QStringList choices;         // Choice: the list
    int choice = 0;              // Choice: position shown
    // Text: what the cell holds (FieldForEditor); capacity 0: no limit.
    FieldInfo field{"", 0, FieldKind::Text, 0, FieldChars::Any, 0, 0, 0};
    QString tip;                 // long hint for the status line
    QChar mark;                  // Check: another mark than the tick (e.g. 'S' for an SMS recipient)
    bool keepsDelete = false;    // Text: the Delete key does nothing in its editor
};

class RuleGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using CellFn = std::function<GridCell(int row, int column)>;
    using ClickFn = std::function<bool(int row, int column)>;
    using TextFn = std::function<bool(int row, int column, const QString &text)>;
    using ChoiceFn = std::function<bool(int row, int column, int position)>;

    explicit RuleGridModel(QObject *parent = nullptr);

    void setHeaders(const QStringList &headers);
    void setRowCount(int rows);
    void setCellFunction(CellFn fn) { m_cell = std::move(fn); }
    void setClickFunction(ClickFn fn) { m_click = std::move(fn); }
    void setTextFunction(TextFn fn) { m_text = std::move(fn); }
    void setChoiceFunction(ChoiceFn fn) { m_choice = std::move(fn); }

    GridCell cell(const QModelIndex &index) const;
    // A click (or Space) on a cell; the page's rule decides. Every cell is
    // redrawn after a change, since one rule may change many cells.
    bool click(const QModelIndex &index);
    // Redraws every cell from the image.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // A number outside its field's range is refused (the range is named in
    // notice), never held to it.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A text was cleaned on its way into the image, a number outside its
    // range was refused, or a rule changed other fields than the cell
    // (the page's status line shows it).
    void notice(const QString &text);
    // The image changed by a click or an edit of the grid.
    void edited();

private:
    // After a rule changed the image: announce what it did beyond the cell
    // and record the step for Undo.
    void changedFrom(const Tag_GlobalBuffer &before, int column);
    QStringList m_headers;
    int m_rows = 0;
    CellFn m_cell;
    ClickFn m_click;
    TextFn m_text;
    ChoiceFn m_choice;
};

// A caption over a run of columns, drawn above their own captions.
struct HeadingBand {
    int first;
    int last;
    QString caption;
};

class BandHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit BandHeader(QWidget *parent = nullptr);
    void setBands(const QList<HeadingBand> &bands);
    // Columns whose captions are written upwards (narrow check columns).
    void setUprightCaptions(const QList<int> &columns);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int bandHeight() const;
    QList<HeadingBand> m_bands;
    QList<int> m_upright;
};

class PageGrid : public QTableView
{
    Q_OBJECT
public:
    explicit PageGrid(RuleGridModel *model, QWidget *parent = nullptr);
    RuleGridModel *gridModel() const { return m_model; }
    BandHeader *bandHeader() const { return m_header; }
    const ClickGuard &guard() const { return m_guard; }
    // Column widths: narrow columns fit their content, stretch ones share the rest.
    void setNarrowColumns(const QList<int> &columns, int width);
    // Narrow check columns with upright captions.
    void setCheckColumns(const QList<int> &columns);
    void setStretchColumns(const QList<int> &columns);
    // Commits and closes an open cell editor (before the page stores).
    void commitEdits() { setCurrentIndex(QModelIndex()); }
    // Height that shows every row without scrolling.
    void fitHeightToRows();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int rowsHeight() const;
    RuleGridModel *m_model;
    BandHeader *m_header;
    ClickGuard m_guard;
    bool m_fitRows = false;
    QList<int> m_checkColumns;
};

class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// Draws the two polarity pictures (0: active high, 1: active low) and the check mark.
void PaintPolarity(QPainter *painter, const QRect &rect, bool activeLow, const QColor &color);
void PaintCheckMark(QPainter *painter, const QRect &rect, const QColor &color);

// A line edit that accepts only what its field can store: a typed character
// the field cannot hold is refused at once (with a beep); a pasted text is
// cleaned and cut, and notice() says what was changed.
class FieldLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit FieldLineEdit(const FieldInfo &field, QWidget *parent = nullptr);
    // Sets a text from the image; what the field cannot hold is cleaned and
    // reported like a paste.
    void setFieldText(const QString &text);

signals:
    void notice(const QString &text);

private:
    void clean();
    FieldInfo m_field;
};

// Accepts what the field takes (CheckFieldInput): the characters and length
// of a text, a whole number within the range.
class FieldValidator : public QValidator
{
public:
    FieldValidator(const FieldInfo &field, QObject *parent);
    State validate(QString &input, int &position) const override;

private:
    FieldInfo m_field;
};

// The status-line text of a cleaning: what was left out and what was cut.
QString CleanNotice(int dropped, int cut, int capacity);

// Date and time pickers over the image's day counts: the date part and the
// time of day, and a value with one of them replaced.
QDate DateOfDateTime(TDateTime t);
QTime TimeOfDateTime(TDateTime t);
TDateTime WithDate(TDateTime t, const QDate &date);
TDateTime WithTime(TDateTime t, const QTime &time);

// The polarity legend: both pictures with their names (texts 60 and 61).
QWidget *MakePolarityLegend(QWidget *parent);

// A legend group of grid marks: each mark drawn as in its cell, then its
// meaning. A null mark is the check mark.
struct LegendMark {
    QChar mark;
    QString text;
};
QGroupBox *MakeMarkLegend(const QString &title, const QList<LegendMark> &marks, QWidget *parent);

// The range guard: a change typed that takes the number outside min..max
// is refused (the text stays as it was, with a beep) and the page's status
// line names the range; a number the page sets from the image is held to
// the range instead, and the status line says what it was; caption is the language text that names the value
// (0: none). Empty text and a number below a positive minimum that more
// digits may still reach stay while typing.
void AttachClamp(QLineEdit *edit, int min, int max, int caption = 0);
// The same with the limits and caption of a field.
void AttachRangeGuard(QLineEdit *edit, const FieldInfo &field);

// The status-line text of a number refused: its caption, what was typed
// and the range.
QString RangeNotice(const FieldInfo &field, const QString &typed);

// The status-line text of a stored number the page held to its range
// when it opened: was it, and what it is now.
QString HeldNotice(const FieldInfo &field, const QString &was, const QString &now);

// Shows text on the status line of the page that holds widget (nothing
// when it sits on none), as a notice that hints do not replace at once.
void ShowPageNotice(const QWidget *widget, const QString &text);

// A page with a status line at the bottom for long hints and notices.
class GridPage : public PageForm
{
    Q_OBJECT
public:
    explicit GridPage(QWidget *host = nullptr);
    QLabel *statusLine() const { return m_status; }
    void showStatus(const QString &text);
    // A notice (what an edit did or refused): the hints of the controls
    // under the mouse leave it standing for a few seconds.
    void showNotice(const QString &text);

protected:
    bool event(QEvent *event) override;
    // Connects a model's or an edit's notices to the status line.
    void followNotices(QObject *source);
    QLabel *m_status;

private:
    qint64 m_noticeUntil = 0;   // ms since the epoch; hints wait until then
};

} // namespace kiro::gui
