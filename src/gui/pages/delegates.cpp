#include "gui/pages/delegates.h"

#include "gui/toolkit/imagehistory.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/pages/editnotices.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusTipEvent>

#include <cmath>
#include <memory>

namespace kiro::gui {

// ---- RuleGridModel -------------------------------------------------------------

RuleGridModel::RuleGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void RuleGridModel::setHeaders(const QStringList &headers)
{
    beginResetModel();
    m_headers = headers;
    endResetModel();
}

void RuleGridModel::setRowCount(int rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

GridCell RuleGridModel::cell(const QModelIndex &index) const
{
    if (!index.isValid() || !m_cell)
        return {};
    return m_cell(index.row(), index.column());
}

bool RuleGridModel::click(const QModelIndex &index)
{
    if (!index.isValid() || !m_click)
        return false;
    const GridCell c = cell(index);
    if (c.grey || c.kind == GridCell::Unavailable)
        return false;
    const auto before = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);
    if (!m_click(index.row(), index.column()))
        return false;
    refresh();
    changedFrom(*before, index.column());
    return true;
}

void RuleGridModel::changedFrom(const Tag_GlobalBuffer &before, int column)
{
    if (before == ImmagineCorrente)
        return;
    const QStringList lines = EditSideEffects(before, ImmagineCorrente, ClienteCorrente.TipoCentrale);
    if (!lines.isEmpty())
        emit notice(lines.join(QStringLiteral(". ")));
    if (ImageHistory *history = CurrentImageHistory())
        history->record(m_headers.value(column).trimmed());
    emit edited();
}

void RuleGridModel::refresh()
{
    if (m_rows > 0 && !m_headers.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_headers.size()) - 1));
}

int RuleGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RuleGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant RuleGridModel::data(const QModelIndex &index, int role) const
{
    const GridCell c = cell(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (c.kind == GridCell::Choice)
            return c.choices.value(c.choice);
        if (c.kind == GridCell::Label || c.kind == GridCell::Text)
            return c.text;
        return {};
    case Qt::ToolTipRole:
        return c.kind == GridCell::Text && !c.text.isEmpty() ? QVariant(c.text) : QVariant();
    case Qt::StatusTipRole:
        return c.tip;
    case Qt::AccessibleTextRole:
        if (c.kind == GridCell::Check)
            return c.on ? QStringLiteral("\u2713") : QString();
        if (c.kind == GridCell::Polarity)
            return c.on ? QStringLiteral("1") : QStringLiteral("0");
        return {};
    case Qt::BackgroundRole:
        if (c.kind == GridCell::Label)
            return {};
        return (c.grey || c.kind == GridCell::Unavailable) ? QApplication::palette().button()
                                                           : QApplication::palette().base();
    case Qt::TextAlignmentRole:
        if (c.kind == GridCell::Label)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool RuleGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const GridCell c = cell(index);
    if (c.grey)
        return false;
    bool changed = false;
    const auto before = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);
    if (c.kind == GridCell::Text && m_text) {
        QString text = value.toString();
        if (c.field.kind == FieldKind::Number
            && CheckFieldInput(c.field, text = text.trimmed()) != FieldInput::Acceptable) {
            emit notice(RangeNotice(c.field, text));
            refresh();
            return false;
        }
        int dropped = 0, cut = 0;
        text = FixFieldInput(c.field, text, &dropped, &cut);
        if (dropped || cut)
            emit notice(CleanNotice(dropped, cut, c.field.capacity));
        changed = m_text(index.row(), index.column(), text);
    } else if (c.kind == GridCell::Choice && m_choice) {
        changed = m_choice(index.row(), index.column(), value.toInt());
    }
    refresh();
    changedFrom(*before, index.column());
    return changed;
}

QVariant RuleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return m_headers.value(section);
    return {};
}

Qt::ItemFlags RuleGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const GridCell c = cell(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if ((c.kind == GridCell::Text || c.kind == GridCell::Choice) && !c.grey)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- BandHeader ----------------------------------------------------------------

BandHeader::BandHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void BandHeader::setBands(const QList<HeadingBand> &bands)
{
    m_bands = bands;
    updateGeometries();
    viewport()->update();
}

int BandHeader::bandHeight() const
{
    return m_bands.isEmpty() ? 0 : fontMetrics().height() + 6;
}

void BandHeader::setUprightCaptions(const QList<int> &columns)
{
    m_upright = columns;
    updateGeometries();
    viewport()->update();
}

QSize BandHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    int captions = 2 * fontMetrics().height() + 8;
    for (int c : m_upright) {
        if (model() && c < model()->columnCount())
            captions = std::max(captions, fontMetrics().horizontalAdvance(model()->headerData(c, Qt::Horizontal).toString()) + 10);
    }
    s.setHeight(bandHeight() + captions);
    return s;
}

void BandHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QRect r = rect;
    for (const HeadingBand &b : m_bands) {
        if (logicalIndex >= b.first && logicalIndex <= b.last) {
            r.setTop(rect.top() + bandHeight());
            break;
        }
    }
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = r;
    opt.section = logicalIndex;
    opt.text.clear();
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->setPen(palette().color(QPalette::ButtonText));
    if (m_upright.contains(logicalIndex)) {
        painter->translate(r.left(), r.bottom());
        painter->rotate(-90);
        painter->drawText(QRect(4, 0, r.height() - 8, r.width()), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter->drawText(r.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    painter->restore();
}

void BandHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    if (m_bands.isEmpty())
        return;
    QPainter p(viewport());
    for (const HeadingBand &b : m_bands) {
        if (b.first >= count() || b.last >= count())
            continue;
        const int x0 = sectionViewportPosition(b.first);
        const int x1 = sectionViewportPosition(b.last) + sectionSize(b.last);
        const QRect r(x0, 0, x1 - x0, bandHeight());
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        p.setPen(palette().color(QPalette::ButtonText));
        // A caption wider than its band gets a smaller font before it is elided.
        QFont f = font();
        while (QFontMetrics(f).horizontalAdvance(b.caption) > r.width() - 4 && f.pointSizeF() > 6.5)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QFontMetrics(f).elidedText(b.caption, Qt::ElideRight, r.width() - 4));
    }
}

// ---- PageGrid ------------------------------------------------------------------

PageGrid::PageGrid(RuleGridModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_header(new BandHeader(this))
{
    setHorizontalHeader(m_header);
    setModel(model);
    setItemDelegate(new CellDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setMinimumSectionSize(20);
}

void PageGrid::setNarrowColumns(const QList<int> &columns, int width)
{
    for (int c : columns) {
        m_header->setSectionResizeMode(c, QHeaderView::Fixed);
        m_header->resizeSection(c, width);
    }
}

void PageGrid::setCheckColumns(const QList<int> &columns)
{
    m_checkColumns = columns;
    setNarrowColumns(columns, std::max(26, fontMetrics().height() + 10));
    m_header->setUprightCaptions(columns);
}

void PageGrid::setStretchColumns(const QList<int> &columns)
{
    for (int c : columns)
        m_header->setSectionResizeMode(c, QHeaderView::Stretch);
}

void PageGrid::fitHeightToRows()
{
    m_fitRows = true;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
}

int PageGrid::rowsHeight() const
{
    int h = m_header->sizeHint().height() + 2 * frameWidth();
    for (int r = 0; r < model()->rowCount(); ++r)
        h += isRowHidden(r) ? 0 : rowHeight(r);
    return h;
}

QSize PageGrid::sizeHint() const
{
    QSize s = QTableView::sizeHint();
    if (m_fitRows)
        s.setHeight(rowsHeight());
    return s;
}

QSize PageGrid::minimumSizeHint() const
{
    QSize s = QTableView::minimumSizeHint();
    if (m_fitRows)
        s.setHeight(rowsHeight());
    return s;
}

void PageGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
        for (int c = 0; c < model()->columnCount(); ++c) {
            if (m_header->sectionResizeMode(c) == QHeaderView::Fixed && m_checkColumns.contains(c))
                m_header->resizeSection(c, std::max(26, fontMetrics().height() + 10));
        }
        m_header->updateGeometry();
        updateGeometry();
    }
    QTableView::changeEvent(event);
}

void PageGrid::keyPressEvent(QKeyEvent *event)
{
    m_guard.keyPressed(event->key());
    if (event->key() == Qt::Key_Space && state() != QAbstractItemView::EditingState) {
        const GridCell c = m_model->cell(currentIndex());
        if (c.kind == GridCell::Check || c.kind == GridCell::Polarity) {
            m_model->click(currentIndex());
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void PageGrid::wheelEvent(QWheelEvent *event)
{
    m_guard.wheelTurned();
    QTableView::wheelEvent(event);
}

void PageGrid::mouseMoveEvent(QMouseEvent *event)
{
    m_guard.mouseMoved();
    QTableView::mouseMoveEvent(event);
}

void PageGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_guard.clickAllowed())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const GridCell c = m_model->cell(index);
    if (c.kind == GridCell::Choice && !c.grey)
        edit(index);
    else
        m_model->click(index);
}

// ---- CellDelegate --------------------------------------------------------------

void PaintCheckMark(QPainter *painter, const QRect &rect, const QColor &color)
{
    const int s = std::min(rect.width(), rect.height()) - 6;
    if (s <= 2)
        return;
    const QRectF box(rect.center().x() - s / 2.0, rect.center().y() - s / 2.0, s, s);
    QPainterPath path;
    path.moveTo(box.left() + s * 0.15, box.top() + s * 0.55);
    path.lineTo(box.left() + s * 0.42, box.top() + s * 0.82);
    path.lineTo(box.left() + s * 0.88, box.top() + s * 0.2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, std::max(2.0, s / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(path);
    painter->restore();
}

void PaintPolarity(QPainter *painter, const QRect &rect, bool activeLow, const QColor &color)
{
    const int h = std::min(rect.height() - 6, 14);
    const int w = std::min(rect.width() - 6, 22);
    if (h <= 2 || w <= 4)
        return;
    const QRect r(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
    const int hi = r.top(), lo = r.bottom();
    const int a = activeLow ? hi : lo;   // level at rest
    const int b = activeLow ? lo : hi;   // level when active
    const int x1 = r.left() + w / 3, x2 = r.left() + 2 * w / 3;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(activeLow ? QColor(0xB0, 0x30, 0x20) : color, 2));
    const QPoint pts[] = {{r.left(), a}, {x1, a}, {x1, b}, {x2, b}, {x2, a}, {r.right(), a}};
    painter->drawPolyline(pts, 6);
    painter->restore();
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RuleGridModel *>(index.model());
    const GridCell c = model ? model->cell(index) : GridCell{};
    if (c.kind == GridCell::Label || c.kind == GridCell::Text || c.kind == GridCell::Choice) {
        QStyledItemDelegate::paint(painter, option, index);
        if (c.kind == GridCell::Choice && !c.grey) {
            const int s = option.rect.height() / 4;
            const QPoint m(option.rect.right() - s - 3, option.rect.center().y());
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(option.palette.color(QPalette::Mid));
            painter->setPen(Qt::NoPen);
            const QPoint tri[] = {{m.x() - s, m.y() - s / 2}, {m.x() + s, m.y() - s / 2}, {m.x(), m.y() + s / 2}};
            painter->drawPolygon(tri, 3);
            painter->restore();
        }
        return;
    }
    const bool grey = c.grey || c.kind == GridCell::Unavailable;
    painter->save();
    painter->fillRect(option.rect, grey ? option.palette.button() : option.palette.base());
    painter->setPen(option.palette.color(QPalette::Button));
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    }
    painter->restore();
    const QColor ink = option.palette.color(QPalette::Text);
    if (c.kind == GridCell::Check && c.on) {
        if (c.mark.isNull()) {
            PaintCheckMark(painter, option.rect, grey ? option.palette.color(QPalette::Mid) : ink);
        } else {
            painter->save();
            QFont f = option.font;
            f.setBold(true);
            painter->setFont(f);
            painter->setPen(ink);
            painter->drawText(option.rect, Qt::AlignCenter, QString(c.mark));
            painter->restore();
        }
    } else if (c.kind == GridCell::Polarity && !grey) {
        PaintPolarity(painter, option.rect, c.on, ink);
    }
}

namespace {

// Swallows the Delete key of a cell editor (Backspace still works).
class DeleteKeySwallower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete)
            return event->type() == QEvent::KeyPress;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RuleGridModel *>(index.model());
    if (!model)
        return nullptr;
    const GridCell c = model->cell(index);
    if (c.grey)
        return nullptr;
    if (c.kind == GridCell::Choice) {
        auto *combo = new QComboBox(parent);
        combo->addItems(c.choices);
        combo->setMaxVisibleItems(8);
        connect(combo, &QComboBox::activated, this, [this, combo] {
            emit const_cast<CellDelegate *>(this)->commitData(combo);
            emit const_cast<CellDelegate *>(this)->closeEditor(combo);
        });
        return combo;
    }
    if (c.kind == GridCell::Text) {
        auto *edit = new FieldLineEdit(c.field, parent);
        edit->setFrame(false);
        connect(edit, &FieldLineEdit::notice, const_cast<RuleGridModel *>(model), &RuleGridModel::notice);
        if (c.keepsDelete)
            edit->installEventFilter(new DeleteKeySwallower(edit));
        return edit;
    }
    return nullptr;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RuleGridModel *>(index.model());
    const GridCell c = model ? model->cell(index) : GridCell{};
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(c.choice);
        combo->showPopup();
    } else if (auto *edit = qobject_cast<FieldLineEdit *>(editor)) {
        edit->setText(c.text);
    }
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentIndex(), Qt::EditRole);
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

// ---- FieldLineEdit -------------------------------------------------------------

FieldLineEdit::FieldLineEdit(const FieldInfo &field, QWidget *parent)
    : QLineEdit(parent)
    , m_field(field)
{
    connect(this, &QLineEdit::textEdited, this, &FieldLineEdit::clean);
}

void FieldLineEdit::setFieldText(const QString &text)
{
    setText(text);
    clean();
}

// texts: 4000 4001
QString CleanNotice(int dropped, int cut, int capacity)
{
    QStringList parts;
    if (dropped)
        parts << LangText(4000).arg(dropped);
    if (cut)
        parts << LangText(4001).arg(capacity);
    return parts.join(QLatin1Char(' '));
}

void FieldLineEdit::clean()
{
    int dropped = 0, cut = 0;
    const QString cleaned = FixFieldInput(m_field, text(), &dropped, &cut);
    if (!dropped && !cut)
        return;
    const int pos = std::max(0, cursorPosition() - dropped);
    setText(cleaned);
    setCursorPosition(std::min<int>(pos, int(cleaned.size())));
    QApplication::beep();
    emit notice(CleanNotice(dropped, cut, m_field.capacity));
}

// ---- FieldValidator ------------------------------------------------------------

FieldValidator::FieldValidator(const FieldInfo &field, QObject *parent)
    : QValidator(parent)
    , m_field(field)
{
}

QValidator::State FieldValidator::validate(QString &input, int &) const
{
    return State(int(CheckFieldInput(m_field, input)));
}

// ---- dates ---------------------------------------------------------------------

namespace {
const QDate kEpoch(1899, 12, 30);
}

QDate DateOfDateTime(TDateTime t)
{
    return kEpoch.addDays(qint64(std::floor(t)));
}

QTime TimeOfDateTime(TDateTime t)
{
    return QTime(0, 0).addSecs(int(std::lround((t - std::floor(t)) * 86400.0)) % 86400);
}

TDateTime WithDate(TDateTime t, const QDate &date)
{
    return double(kEpoch.daysTo(date)) + (t - std::floor(t));
}

TDateTime WithTime(TDateTime t, const QTime &time)
{
    return std::floor(t) + time.msecsSinceStartOfDay() / 86400000.0;
}

// ---- polarity legend -----------------------------------------------------------

namespace {
class PolarityPicture : public QWidget
{
public:
    PolarityPicture(bool activeLow, QWidget *parent) : QWidget(parent), m_low(activeLow) { setFixedSize(28, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        PaintPolarity(&p, rect(), m_low, palette().color(QPalette::Text));
    }

private:
    bool m_low;
};

// One mark of a grid cell drawn on its own, as the legend shows it.
class MarkPicture : public QWidget
{
public:
    MarkPicture(QChar mark, QWidget *parent) : QWidget(parent), m_mark(mark) { setFixedSize(24, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor ink = palette().color(QPalette::Text);
        p.fillRect(rect(), palette().base());
        p.setPen(palette().color(QPalette::Button));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_mark.isNull()) {
            PaintCheckMark(&p, rect(), ink);
            return;
        }
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, QString(m_mark));
    }

private:
    QChar m_mark;
};
} // namespace

QWidget *MakePolarityLegend(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new PolarityPicture(false, w));
    row->addWidget(new QLabel(LangText(60), w));
    row->addSpacing(16);
    row->addWidget(new PolarityPicture(true, w));
    row->addWidget(new QLabel(LangText(61), w));
    row->addStretch();
    return w;
}

// ---- AttachClamp ---------------------------------------------------------------

void AttachClamp(QLineEdit *edit, int min, int max, int caption)
{
    FieldInfo field{"", caption, FieldKind::Number, 0, FieldChars::Any, min, max, min};
    AttachRangeGuard(edit, field);
}

void AttachRangeGuard(QLineEdit *edit, const FieldInfo &field)
{
    const int digits = int(QString::number(field.max).size());
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*\\d{0,%1}\\s*").arg(digits)), edit));
    // The last text within the range: what a refused change goes back to.
    auto accepted = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, field, accepted](const QString &text) {
        if (CheckFieldInput(field, text.trimmed()) != FieldInput::Invalid) {
            *accepted = text;
            return;
        }
        if (!edit->isModified()) {
            // Set by the page from the image, not typed: held to the range,
            // and the status line says so.
            const ClampResult held = ClampEditValue(text, int(field.min), int(field.max));
            *accepted = held.text;
            {
                const QSignalBlocker block(edit);
                edit->setText(held.text);
            }
            ShowPageNotice(edit, HeldNotice(field, text.trimmed(), held.text));
            return;
        }
        const int position = std::min<int>(edit->cursorPosition(), int(accepted->size()));
        {
            const QSignalBlocker block(edit);
            edit->setText(*accepted);
            edit->setCursorPosition(position);
        }
        QApplication::beep();
        ShowPageNotice(edit, RangeNotice(field, text.trimmed()));
    });
}

// texts: 5472 5473
QString RangeNotice(const FieldInfo &field, const QString &typed)
{
    const QString caption = field.caption ? StripMenuChars(LangText(field.caption)).trimmed() : QString();
    const QString min = QString::number(field.min), max = QString::number(field.max);
    if (caption.isEmpty())
        return LangText(5473).arg(typed, min, max);
    return LangText(5472).arg(caption, typed, min, max);
}

// texts: 5477 5478
QString HeldNotice(const FieldInfo &field, const QString &was, const QString &now)
{
    const QString caption = field.caption ? StripMenuChars(LangText(field.caption)).trimmed() : QString();
    const QString min = QString::number(field.min), max = QString::number(field.max);
    if (caption.isEmpty())
        return LangText(5478).arg(was, min, max, now);
    return LangText(5477).arg(caption, was, min, max, now);
}

void ShowPageNotice(const QWidget *widget, const QString &text)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<GridPage *>(const_cast<QWidget *>(w))) {
            page->showNotice(text);
            return;
        }
    }
}

// ---- GridPage ------------------------------------------------------------------

GridPage::GridPage(QWidget *host)
    : PageForm(host)
    , m_status(new QLabel(this))
{
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 6);
    m_status->setTextFormat(Qt::PlainText);
}

void GridPage::showStatus(const QString &text)
{
    m_status->setText(text);
}

void GridPage::showNotice(const QString &text)
{
    showStatus(text);
    m_noticeUntil = QDateTime::currentMSecsSinceEpoch() + 6000;
}

bool GridPage::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        if (!tip.isEmpty() && QDateTime::currentMSecsSinceEpoch() >= m_noticeUntil)
            showStatus(tip);
        return true;
    }
    return PageForm::event(event);
}

void GridPage::followNotices(QObject *source)
{
    if (auto *m = qobject_cast<RuleGridModel *>(source))
        connect(m, &RuleGridModel::notice, this, &GridPage::showNotice);
    else if (auto *e = qobject_cast<FieldLineEdit *>(source))
        connect(e, &FieldLineEdit::notice, this, &GridPage::showNotice);
}

// ---- MakeMarkLegend ------------------------------------------------------------

QGroupBox *MakeMarkLegend(const QString &title, const QList<LegendMark> &marks, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *row = new QHBoxLayout(box);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (i > 0)
            row->addSpacing(16);
        row->addWidget(new MarkPicture(marks[i].mark, box));
        row->addWidget(new QLabel(marks[i].text, box));
    }
    row->addStretch();
    return box;
}

} // namespace kiro::gui
