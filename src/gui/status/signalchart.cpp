#include "gui/status/signalchart.h"

#include "gui/toolkit/messagebox.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/status/lcdmonitor.h"

#include <QLocale>
#include <QChart>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kiro::gui {

namespace {

const QColor kSignalColour(30, 100, 200);
const QColor kSupplyColour(200, 120, 0);
const QColor kNoNetworkColour(210, 30, 30);
const QColor kMarkColour(90, 90, 90);

// Good, fair, poor: by the share of the model's scale.
QColor levelColour(int level, int scale)
{
    const double share = double(level) / scale;
    return share >= 0.55 ? QColor(20, 140, 40) : share >= 0.3 ? QColor(200, 130, 0) : kNoNetworkColour;
}

enum MarkColumn { ColLabel, ColFrom, ColMean, ColMin, ColMax, ColCount, MarkColumns };

} // namespace

// ---- the chart view --------------------------------------------------------------------

SignalChartView::SignalChartView(QWidget *parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
}

void SignalChartView::setMarks(const std::vector<SurveyMark> &marks)
{
    m_marks = marks;
    viewport()->update();
}

void SignalChartView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    QChart *c = chart();
    if (!c || m_marks.empty() || c->series().isEmpty())
        return;
    QAbstractSeries *series = c->series().first();
    const QRectF plot = c->mapRectToScene(c->plotArea());
    painter->save();
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    int row = 0;
    for (const SurveyMark &m : m_marks) {
        const QPointF at = c->mapToScene(c->mapToPosition(QPointF(double(m.time.toMSecsSinceEpoch()), 0), series));
        if (at.x() < plot.left() - 0.5 || at.x() > plot.right() + 0.5)
            continue;
        painter->setPen(QPen(kMarkColour, 1.5, Qt::DashLine));
        painter->drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
        // The label beside its line, stepped down so that neighbours do not cover each other.
        const QString text = m.label;
        const int width = metrics.horizontalAdvance(text) + 8;
        QRectF box(at.x() + 3, plot.top() + 2 + (row % 3) * (metrics.height() + 4), width, metrics.height() + 2);
        if (box.right() > plot.right())
            box.moveRight(at.x() - 3);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 220));
        painter->drawRect(box);
        painter->setPen(kMarkColour.darker(150));
        painter->drawText(box, Qt::AlignCenter, text);
        ++row;
    }
    painter->restore();
}

// ---- the panel ---------------------------------------------------------------------------

SignalChartPanel::SignalChartPanel(int deviceType, QWidget *parent)
    : QWidget(parent), m_type(deviceType), m_survey(deviceType)
{
    setObjectName(QStringLiteral("SignalChartPanel"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);

    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font-weight: bold"));
    grid->addWidget(m_title, 0, 0, 1, 2);

    // The value now, for the installer on the ladder.
    auto *nowBox = new QFrame(this);
    nowBox->setObjectName(QStringLiteral("SignalNow"));
    nowBox->setFrameShape(QFrame::StyledPanel);
    nowBox->setMinimumWidth(150);
    auto *nowLayout = new QVBoxLayout(nowBox);
    currentValue = new QLabel(QStringLiteral("\u2013"), nowBox);
    currentValue->setObjectName(QStringLiteral("currentValue"));
    currentValue->setAlignment(Qt::AlignCenter);
    QFont big = currentValue->font();
    big.setPointSize(44);
    big.setBold(true);
    currentValue->setFont(big);
    networkState = new QLabel(nowBox);
    networkState->setObjectName(QStringLiteral("networkState"));
    networkState->setAlignment(Qt::AlignCenter);
    networkState->setWordWrap(true);
    QFont mid = networkState->font();
    mid.setPointSize(mid.pointSize() + 2);
    mid.setBold(true);
    networkState->setFont(mid);
    nowLayout->addStretch(1);
    nowLayout->addWidget(currentValue);
    nowLayout->addWidget(networkState);
    nowLayout->addStretch(1);
    grid->addWidget(nowBox, 1, 0);

    auto *chart = new QChart;
    // Axis numbers as the chosen language writes them ("12,5 V").
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm"));
    m_timeAxis->setTickCount(6);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_signalAxis = new QValueAxis;
    m_signalAxis->setRange(0, SignalScaleMax(m_type));
    m_signalAxis->setLabelFormat(QStringLiteral("%d"));
    m_signalAxis->setTickType(QValueAxis::TicksDynamic);
    m_signalAxis->setTickAnchor(0);
    // The modem's own signal scale is short; the controller's is long.
    const bool controllerFrames = ModelOf(m_type).status == StatusSource::ControllerFrames;
    m_signalAxis->setTickInterval(controllerFrames ? 50 : 5);
    chart->addAxis(m_signalAxis, Qt::AlignLeft);

    signalSeries = new QLineSeries(chart);
    signalSeries->setPen(QPen(kSignalColour, 2.5));
    chart->addSeries(signalSeries);
    signalSeries->attachAxis(m_timeAxis);
    signalSeries->attachAxis(m_signalAxis);

    noNetworkSeries = new QScatterSeries(chart);
    noNetworkSeries->setColor(kNoNetworkColour);
    noNetworkSeries->setBorderColor(kNoNetworkColour);
    noNetworkSeries->setMarkerSize(8);
    chart->addSeries(noNetworkSeries);
    noNetworkSeries->attachAxis(m_timeAxis);
    noNetworkSeries->attachAxis(m_signalAxis);

    if (controllerFrames) {   // they carry the supply voltage too
        m_supplyAxis = new QValueAxis;
        m_supplyAxis->setLabelFormat(QStringLiteral("%.1f"));
        m_supplyAxis->setRange(10, 15);
        m_supplyAxis->setLinePenColor(kSupplyColour);
        m_supplyAxis->setLabelsColor(kSupplyColour);
        chart->addAxis(m_supplyAxis, Qt::AlignRight);
        supplySeries = new QLineSeries(chart);
        supplySeries->setPen(QPen(kSupplyColour, 1.5, Qt::DashLine));
        chart->addSeries(supplySeries);
        supplySeries->attachAxis(m_timeAxis);
        supplySeries->attachAxis(m_supplyAxis);
    }

    chartView = new SignalChartView(this);
    chartView->setObjectName(QStringLiteral("signalChart"));
    chartView->setChart(chart);
    chartView->setMinimumHeight(190);
    grid->addWidget(chartView, 1, 1);

    auto *row = new QHBoxLayout;
    statsLine = new QLabel(this);
    statsLine->setObjectName(QStringLiteral("statsLine"));
    row->addWidget(statsLine, 1);
    markButton = new QPushButton(this);
    markButton->setObjectName(QStringLiteral("markButton"));
    connect(markButton, &QPushButton::clicked, this, [this] { markPosition(); });
    saveButton = new QPushButton(this);
    saveButton->setObjectName(QStringLiteral("saveSurveyButton"));
    connect(saveButton, &QPushButton::clicked, this, [this] { onSaveSurveyClicked(); });
    row->addWidget(markButton);
    row->addWidget(saveButton);
    grid->addLayout(row, 2, 0, 1, 2);

    m_marksTitle = new QLabel(this);
    grid->addWidget(m_marksTitle, 3, 0, 1, 2);
    marksTable = new QTableWidget(0, MarkColumns, this);
    marksTable->setObjectName(QStringLiteral("marksTable"));
    marksTable->verticalHeader()->hide();
    marksTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    marksTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    marksTable->horizontalHeader()->setSectionResizeMode(ColLabel, QHeaderView::Stretch);
    marksTable->setMinimumHeight(90);
    connect(marksTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != ColLabel)
            return;
        m_survey.setMarkLabel(item->row(), item->text());
        m_unsaved = true;
        fillMarks();
        chartView->setMarks(m_survey.marks());
    });
    grid->addWidget(marksTable, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 3);
    grid->setRowStretch(4, 1);

    applyTexts();
    redraw();
}

void SignalChartPanel::applyTexts()
{
    // texts: 222 5000 5001 5002 5003 5006 5007 5008 5009 5010 5011 5012 5015 5019 5020 5021
    m_title->setText(LangText(5015));
    signalSeries->setName(LangText(5000));
    noNetworkSeries->setName(LangText(222));
    if (supplySeries)
        supplySeries->setName(LangText(5001));
    markButton->setText(LangText(5002));
    markButton->setToolTip(LangText(5019));
    saveButton->setText(LangText(5003));
    saveButton->setToolTip(LangText(5020));
    m_marksTitle->setText(LangText(5006));
    marksTable->setHorizontalHeaderLabels(
        {LangText(5007), LangText(5008), LangText(5009), LangText(5010), LangText(5011), LangText(5012)});
    marksTable->setToolTip(LangText(5021));
    redraw();
}

void SignalChartPanel::installMarkKey(QWidget *host)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_M), host);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, [this] { markPosition(); });
}

void SignalChartPanel::addSnapshot(const kiro::StatusSnapshot &snapshot)
{
    if (const std::optional<SurveySample> s = SurveySampleOf(snapshot))
        addSample(*s);
}

void SignalChartPanel::addLcdReading(const kiro::LcdReading &reading)
{
    if (const std::optional<SurveySample> s = SurveySampleOf(reading, QDateTime::currentDateTime()))
        addSample(*s);
}

void SignalChartPanel::addSample(const SurveySample &sample)
{
    m_survey.addSample(sample);
    m_unsaved = m_unsaved || !m_survey.marks().empty();
    redraw();
    if (!m_survey.marks().empty())
        fillMarks();   // the last mark's mean moves on
}

int SignalChartPanel::markPosition(const QString &label, const QDateTime &time)
{
    // texts: 5004
    const int n = int(m_survey.marks().size()) + 1;
    const int index = m_survey.addMark(label.trimmed().isEmpty() ? LangText(5004).arg(n) : label, time);
    m_unsaved = true;
    fillMarks();
    chartView->setMarks(m_survey.marks());
    redraw();
    marksTable->selectRow(index);
    return index;
}

void SignalChartPanel::fillMarks()
{
    m_filling = true;
    const std::vector<MarkSummary> marks = m_survey.markSummaries();
    marksTable->setRowCount(int(marks.size()));
    for (int r = 0; r < int(marks.size()); ++r) {
        const MarkSummary &m = marks[size_t(r)];
        const bool any = m.stats.count > 0;
        const QString cells[MarkColumns] = {m.mark.label,
                                            m.mark.time.toString(QStringLiteral("HH:mm:ss")),
                                            any ? QLocale().toString(m.stats.mean, 'f', 1) : QString(),
                                            any ? QString::number(m.stats.min) : QString(),
                                            any ? QString::number(m.stats.max) : QString(),
                                            QString::number(m.stats.count)};
        for (int c = 0; c < MarkColumns; ++c) {
            QTableWidgetItem *item = marksTable->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                if (c != ColLabel)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                if (c >= ColMean)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                marksTable->setItem(r, c, item);
            }
            item->setText(cells[c]);
        }
    }
    m_filling = false;
}

void SignalChartPanel::redraw()
{
    // texts: 222 5005 5016 5018
    const std::vector<SurveySample> &samples = m_survey.samples();
    QDateTime end = samples.empty() ? QDateTime::currentDateTime() : samples.back().time;
    if (!m_survey.marks().empty())
        end = std::max(end, m_survey.marks().back().time);
    const QDateTime start = end.addSecs(-WindowSeconds);
    m_timeAxis->setRange(start, end);

    QList<QPointF> signal, supply, noNetwork;
    double low = 1e9, high = -1e9;
    for (const SurveySample &s : samples) {
        if (s.time < start)
            continue;
        const double x = double(s.time.toMSecsSinceEpoch());
        if (s.signal)
            signal << QPointF(x, *s.signal);
        if (s.supply) {
            supply << QPointF(x, *s.supply);
            low = std::min(low, *s.supply);
            high = std::max(high, *s.supply);
        }
        if (s.network && !*s.network)
            noNetwork << QPointF(x, 0);
    }
    signalSeries->replace(signal);
    noNetworkSeries->replace(noNetwork);
    if (supplySeries) {
        supplySeries->replace(supply);
        if (!supply.isEmpty()) {
            // At least two volts around the readings, whole volts at the ends.
            const double mid = (low + high) / 2;
            m_supplyAxis->setRange(std::floor(std::min(low, mid - 1)), std::ceil(std::max(high, mid + 1)));
        }
        supplySeries->setVisible(!supply.isEmpty());
        m_supplyAxis->setVisible(!supply.isEmpty());
    }

    // The value now.
    const SurveySample *last = samples.empty() ? nullptr : &samples.back();
    if (last && last->signal) {
        const int scale = SignalScaleMax(m_type);
        currentValue->setText(QString::number(*last->signal));
        QPalette pal = currentValue->palette();
        pal.setColor(QPalette::WindowText, levelColour(*last->signal, scale));
        currentValue->setPalette(pal);
    } else {
        currentValue->setText(QStringLiteral("\u2013"));
        currentValue->setPalette(QPalette());
    }
    QString network;
    if (!last)
        network = LangText(5016);
    else if (last->network)
        network = *last->network ? LangText(5018) : LangText(222);
    if (last && last->supply)
        network += (network.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("%1 V").arg(QLocale().toString(*last->supply, 'f', 2));
    networkState->setText(network);
    QPalette pal = networkState->palette();
    pal.setColor(QPalette::WindowText, last && last->network && !*last->network ? kNoNetworkColour : palette().color(QPalette::WindowText));
    networkState->setPalette(pal);

    const SignalStats st = m_survey.stats();
    statsLine->setText(st.count > 0 ? LangText(5005).arg(st.min).arg(QLocale().toString(st.mean, 'f', 1)).arg(st.max) : QString());
}

bool SignalChartPanel::saveSurvey(const QString &path, QString *error)
{
    if (!WriteFileAtomically(path, WriteSurveyCsv(m_survey), error))
        return false;
    m_unsaved = false;
    return true;
}

bool SignalChartPanel::onSaveSurveyClicked()
{
    // texts: 5003 5013 5014
    const QString suggested = QStringLiteral("survey-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    const QString path = QFileDialog::getSaveFileName(this, StripMenuChars(LangText(5003)), suggested, LangText(5013));
    if (path.isEmpty())
        return false;
    QString error;
    if (saveSurvey(path, &error))
        return true;
    ShowMessageBox(LangText(5014).arg(error), MessageKind::Error, MessageButton::Ok, 0, this);
    return false;
}

bool SignalChartPanel::mayLeave()
{
    // texts: 5023
    if (!m_unsaved || m_survey.marks().empty())
        return true;
    const int answer = ShowMessageBox(LangText(5023), MessageKind::Confirmation,
                                      MessageButton::Yes | MessageButton::No | MessageButton::Cancel, 0, this);
    if (answer == MessageButton::Yes)
        return onSaveSurveyClicked();
    return answer == MessageButton::No;
}

} // namespace kiro::gui
