#pragma once
// The rules of the editing pages applied to a whole configuration: what
// kiro-cli check lists and what --fix leaves. CheckImage names each fault
// once; NormaliseImage repairs what can be repaired the way the pages would
// and then does what opening and closing each page of the device type does.

#include "core/model/image.h"

#include <QList>
#include <QString>

namespace kiro {

struct ImageProblem {
    QString path;    // "image.Uscite[1].FP", as the configuration file names it
    QString value;   // the value found, as the file writes it
    QString rule;    // the rule broken, in plain words
    friend bool operator==(const ImageProblem &, const ImageProblem &) = default;
};

QList<ImageProblem> CheckImage(const Tag_GlobalBuffer &image, const Tag_Cliente &customer);

// Repairs and page normalisation. A problem that cannot be repaired without
// inventing a value (events to report with no receiving-centre number) is
// left as it is.
void NormaliseImage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

// Shared by the checks of each model.
// The configuration file's name of an indexed field: "image.Numeri[3].Numero".
QString ImageFieldPath(const char *base, int i, const char *field = nullptr);

// The input message texts, the receiving-centre numbers and the event codes,
// each with its path; the models differ only in how many rows they use.
template <class Image, class Fn> void ForCommunicatorTexts(Image &g, int messageRows, int events, Fn fn)
{
    for (int i = 0; i < messageRows; ++i) {
        fn(ImageFieldPath("Ingressi", i, "SMSAttiv"), g.Ingressi[size_t(i)].SMSAttiv);
        fn(ImageFieldPath("Ingressi", i, "SMSRipr"), g.Ingressi[size_t(i)].SMSRipr);
    }
    fn(QStringLiteral("image.ComDig.Numero1"), g.ComDig.Numero1);
    fn(QStringLiteral("image.ComDig.Numero2"), g.ComDig.Numero2);
    fn(QStringLiteral("image.ComDig.Numero3"), g.ComDig.Numero3);
    fn(QStringLiteral("image.ComDig.Numero4"), g.ComDig.Numero4);
    for (int i = 0; i < events; ++i) {
        fn(ImageFieldPath("ComDig.Eventi", i, "CodiceUtente"), g.ComDig.Eventi[size_t(i)].CodiceUtente);
        fn(ImageFieldPath("ComDig.Eventi", i, "CodiceEvento1"), g.ComDig.Eventi[size_t(i)].CodiceEvento1);
        fn(ImageFieldPath("ComDig.Eventi", i, "CodiceEvento2"), g.ComDig.Eventi[size_t(i)].CodiceEvento2);
    }
}

} // namespace kiro
