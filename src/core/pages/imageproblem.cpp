#include "core/pages/imageproblem.h"

#include "core/pages/sms.h"
#include "core/app/lang.h"

namespace kiro {

QString ImageFieldPath(const char *base, int i, const char *field)
{
    QString s = QStringLiteral("image.%1[%2]").arg(QLatin1String(base)).arg(i);
    if (field)
        s += QLatin1Char('.') + QLatin1String(field);
    return s;
}

void CheckOptionInputs(const Tag_GlobalBuffer &g, QList<ImageProblem> &out)
{
    for (int r = 0; r < KiroIOptionRows; ++r) {
        const Tag_Ingresso &in = g.Ingressi[size_t(r)];
        if (!(in.ServKIRO_I_1 || in.ServKIRO_I_2))
            continue;
        if (in.MaskSms || !in.SMSAttiv.isEmpty() || !in.SMSRipr.isEmpty()
            || g.ComDig.Eventi[size_t(2 * r)].Invia || g.ComDig.Eventi[size_t(2 * r + 1)].Invia)
            out.append({ImageFieldPath("Ingressi", r),
                        LangLine(6541, "option %1").arg(in.ServKIRO_I_2 ? QStringLiteral("B") : QStringLiteral("A")),
                        LangLine(6282, "an input with option A or B sends no SMS and reports no event")});
    }
}

void ClearOptionInputs(Tag_GlobalBuffer &g)
{
    for (int r = 0; r < KiroIOptionRows; ++r) {
        Tag_Ingresso &in = g.Ingressi[size_t(r)];
        if (in.ServKIRO_I_1 || in.ServKIRO_I_2) {
            in.MaskSms = 0;
            in.SMSAttiv.clear();
            in.SMSRipr.clear();
            g.ComDig.Eventi[size_t(2 * r)].Invia = 0;
            g.ComDig.Eventi[size_t(2 * r + 1)].Invia = 0;
        }
    }
}

} // namespace kiro
