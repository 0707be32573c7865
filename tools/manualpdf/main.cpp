// Renders a manual written in Markdown to PDF:
//   kiro-manualpdf INPUT.md OUTPUT.PDF [IMAGE_DIR]
// Runs at build time on the offscreen platform.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kiro-manualpdf INPUT.md OUTPUT.PDF [IMAGE_DIR]\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kiro-manualpdf: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(in.readAll());
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString imageDir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QFileInfo(in).absolutePath();

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(imageDir + QLatin1Char('/')));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("h1 { color: #1f3a6b; } h2 { color: #1f3a6b; } code { background: #eeeeee; }"));
    doc.setMarkdown(markdown);

    const QString temp = output + QStringLiteral(".part");
    {
        QPdfWriter writer(temp);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        writer.setTitle(QFileInfo(output).completeBaseName());
        writer.setCreator(QStringLiteral("KIRO"));
        writer.setResolution(300);
        doc.print(&writer);
    }
    QFile::remove(output);
    if (!QFile::rename(temp, output)) {
        std::fprintf(stderr, "kiro-manualpdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
